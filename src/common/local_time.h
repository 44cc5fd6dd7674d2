#pragma once
// Wall-clock times and their texts: ISO dates and Windows long time formats.
#include <string>
#include <string_view>

namespace vq {

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The current local wall-clock time of the host.
LocalTime NowLocal();

// "YYYY-MM-DD".
std::string IsoDateText(int year, int month, int day);
std::string IsoDateText(const LocalTime& t);

// A time of day in a Windows long time format ("HH:mm:ss", "h:mm:ss tt", ...).
std::string FormatLongTime(std::string_view format, const LocalTime& t);

}  // namespace vq
