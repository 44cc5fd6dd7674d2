#include "common/local_clock.h"

namespace vq {

std::tm LocalCalendarTime(std::time_t moment) {
  std::tm tm{};
  if (localtime_r(&moment, &tm) == nullptr) return std::tm{};
  return tm;
}

}  // namespace vq
