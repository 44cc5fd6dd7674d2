#pragma once
// The C library's local calendar time, thread-safe: each C library has its
// own re-entrant form of localtime.
#include <ctime>

namespace vq {

// The local calendar time of a moment; all fields zero when it cannot be had.
std::tm LocalCalendarTime(std::time_t moment);

// Names the system's own zone for the rest of the run where none is named:
// the C library then reads its zone file once, not on every conversion
// (libzip converts each archive entry's time). Call before threads start.
void PinLocalTimeZone();

}  // namespace vq
