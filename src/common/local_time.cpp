/*
 * Reads the local wall clock and turns times into text. NowLocal fills a LocalTime through
 * LocalCalendarTime; the formatters work only from the values they are given, so they need no
 * clock. FormatLongTime walks the format in runs of one repeated character, and the length of a
 * run chooses the short or the padded form.
 */
#include "common/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/local_clock.h"

namespace vq {

LocalTime NowLocal() {
  using namespace std::chrono;
  // One reading feeds both the calendar fields and the milliseconds, so they describe the same
  // moment.
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const std::tm tm = LocalCalendarTime(secs);
  LocalTime t;
  // std::tm counts years from 1900 and months from 0. The all-zero result of a failed conversion
  // therefore shows as year 1900, month 1, day 0.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

std::string IsoDateText(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

std::string IsoDateText(const LocalTime& t) { return IsoDateText(t.year, t.month, t.day); }

namespace {

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string FormatLongTime(std::string_view format, const LocalTime& t) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    std::size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'H':
        out += run >= 2 ? TwoDigits(t.hour) : std::to_string(t.hour);
        break;
      case 'h': {
        // Hours 0 and 12 both give remainder 0 and show as 12; 13 shows as 1.
        int h12 = t.hour % 12;
        if (h12 == 0) h12 = 12;
        out += run >= 2 ? TwoDigits(h12) : std::to_string(h12);
        break;
      }
      case 'm':
        out += run >= 2 ? TwoDigits(t.minute) : std::to_string(t.minute);
        break;
      case 's':
        out += run >= 2 ? TwoDigits(t.second) : std::to_string(t.second);
        break;
      case 't': {
        const char* mark = t.hour < 12 ? "AM" : "PM";
        out += run >= 2 ? std::string(mark) : std::string(1, mark[0]);
        break;
      }
      case '\'':
      case '"': {
        // Quoted literal text.
        std::size_t end = format.find(c, i + 1);
        // An unclosed quote takes the rest of the format as literal text.
        if (end == std::string_view::npos) end = format.size();
        out.append(format.substr(i + 1, end - i - 1));
        i = end == format.size() ? end : end + 1;
        // i already stands past the closing quote, so the step by run below must be skipped.
        continue;
      }
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace vq
