#pragma once
// The C library's local calendar time, thread-safe: each C library has its
// own re-entrant form of localtime.
#include <ctime>

namespace vq {

// The local calendar time of a moment; all fields zero when it cannot be had.
std::tm LocalCalendarTime(std::time_t moment);

}  // namespace vq
