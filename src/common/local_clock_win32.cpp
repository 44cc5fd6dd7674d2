#include "common/local_clock.h"

namespace vq {

std::tm LocalCalendarTime(std::time_t moment) {
  std::tm tm{};
  if (localtime_s(&tm, &moment) != 0) return std::tm{};
  return tm;
}

// The C runtime reads the zone from the system, not from files.
void PinLocalTimeZone() {}

}  // namespace vq
