/*
 * Turns civil dates into day numbers and back by plain integer arithmetic, passing through a count
 * from 1970-01-01 that kEpochOffset shifts to 1899-12-30. The text functions rest on that pair:
 * IsoDay formats a converted number, and ParseIsoDate converts there and back to test a date.
 */
#include "dates.h"

#include "common/local_time.h"

namespace vq::standin {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
long DaysFromCivil(int y, int m, int d) {
  // Years run from March here, so a leap day falls at the end of its year and needs no special
  // case.
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr long kEpochOffset = 25569;  // 1899-12-30 .. 1970-01-01

}  // namespace

int DayNumber(const CivilDate& date) {
  return static_cast<int>(DaysFromCivil(date.year, date.month, date.day) + kEpochOffset);
}

CivilDate FromDayNumber(int dayNumber) {
  // For 32874, z is 726773, which gives era 4, yoe 389, doy 306 and mp 10, hence 1990-01-01.
  long z = dayNumber - kEpochOffset + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return CivilDate{y, m, d};
}

bool IsWeekday(int dayNumber) {
  // Day 0 (1899-12-30) was a Saturday.
  const int w = ((dayNumber % 7) + 7) % 7;
  return w >= 2;
}

std::string IsoDay(int dayNumber) {
  const CivilDate c = FromDayNumber(dayNumber);
  return IsoDateText(c.year, c.month, c.day);
}

std::optional<CivilDate> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t len) -> int {
    int v = 0;
    for (std::size_t i = from; i < from + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const CivilDate c{number(0, 4), number(5, 2), number(8, 2)};
  // A non-digit makes its field -1, which these ranges reject.
  if (c.year < 0 || c.month < 1 || c.month > 12 || c.day < 1) return std::nullopt;
  // The month's length is tested here: 2019-02-30 comes back as 2019-03-02 and is refused.
  if (FromDayNumber(DayNumber(c)) != c) return std::nullopt;
  return c;
}

}  // namespace vq::standin
