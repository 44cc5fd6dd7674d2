#include <cstdlib>

#include "common/local_clock.h"

namespace vq {

std::tm LocalCalendarTime(std::time_t moment) {
  std::tm tm{};
  if (localtime_r(&moment, &tm) == nullptr) return std::tm{};
  return tm;
}

void PinLocalTimeZone() {
  // Unset, glibc looks at /etc/localtime again on each call; named, only once.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

}  // namespace vq
