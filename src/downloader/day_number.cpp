/*
 * Converts between calendar dates and day numbers counted from 1899-12-30, and reads dates and
 * whole numbers from text. Both directions go through days since 1970-01-01, shifted by one fixed
 * offset. Date text of the wrong length gives kDayNumber1910, ten characters in neither known
 * shape give 0, and a day that its month lacks throws.
 */
#include "downloader/day_number.h"

#include <charconv>
#include <stdexcept>

#include "common/local_time.h"

namespace vq {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day at the very end: January and February
  // belong to the year before. 2000-02-29 is day 365, counted from 0, of year 1999.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The fraction gives the days before a month counted from March: 155 / 5 = 31 for April, 308 / 5
  // = 61 for May.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsSeparator(char c) {
  return c == ' ' || c == '-' || c == '.' || c == '/' || c == ':' || c == ';' || c == '\\';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Digits(std::string_view text, std::size_t from, std::size_t count) {
  int v = 0;
  for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

// 1-based character positions, as the date shapes are described.
bool Shape(std::string_view t, std::initializer_list<int> separators, std::initializer_list<int> digits) {
  for (int p : separators)
    if (!IsSeparator(t[p - 1])) return false;
  for (int p : digits)
    if (!IsDigit(t[p - 1])) return false;
  return true;
}

std::int32_t CheckedDate(std::string_view text, int year, int month, int day) {
  // Parts out of range fall back quietly. Only a day up to 31 that the month lacks, such as 31
  // April or 29 February 2023, gets as far as the throw.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1910) return kDayNumber1910;
  if (day > DaysInMonth(year, month))
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid date");
  return DayNumber(year, month, day);
}

}  // namespace

std::int32_t DayNumber(int year, int month, int day) {
  return static_cast<std::int32_t>(DaysFromCivil(year, month, day) - kEpochOffset);
}

std::string DayNumberText(std::int32_t dayNumber) {
  // civil_from_days
  std::int64_t z = dayNumber + kEpochOffset + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Taking the leap days out first lets the division by 365 give a year from 0 to 399. The cycle's
  // last day, 146096, becomes 145999 and so stays in year 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March, so 10 and 11 are January and February, and the next line adds the year
  // back for them.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  return IsoDateText(y, m, d);
}

std::int32_t ParseDateText(std::string_view t) {
  if (t.size() != 10) return kDayNumber1910;
  std::int32_t result = 0;
  // Accepts 2024-03-05 here and 05.03.2024 below, with any of the separators. A text cannot match
  // both, since position 5 is a separator in one shape and a digit in the other.
  if (Shape(t, {5, 8}, {1, 2, 3, 4, 6, 7, 9, 10}))
    result = CheckedDate(t, Digits(t, 0, 4), Digits(t, 5, 2), Digits(t, 8, 2));
  if (Shape(t, {3, 6}, {1, 2, 4, 5, 7, 8, 9, 10}))
    result = CheckedDate(t, Digits(t, 6, 4), Digits(t, 3, 2), Digits(t, 0, 2));
  return result;
}

std::int32_t DecimalOr(std::string_view text, std::int32_t fallback) {
  // std::from_chars takes a minus but no plus, so one '+' is removed by hand. "+7" gives 7, while
  // "+-7" and "++7" give the fallback.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return fallback;
  }
  if (text.empty() || text.front() == '+') return fallback;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text and fit 32 bits, so "12a" gives the fallback, not 12.
  if (ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

}  // namespace vq
