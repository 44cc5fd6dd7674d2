#include "common/local_clock.h"

namespace vq {

std::tm LocalCalendarTime(std::time_t moment) {
  std::tm tm{};
  if (localtime_s(&tm, &moment) != 0) return std::tm{};
  return tm;
}

}  // namespace vq
