#pragma once
// Calendar arithmetic on day numbers: whole days since 1899-12-30, the epoch
// the group data store counts from (1990-01-01 is 32874).
#include <optional>
#include <string>
#include <string_view>

namespace vq::standin {

struct CivilDate {
  int year = 1990;
  int month = 1;
  int day = 1;
  bool operator==(const CivilDate&) const = default;
};

constexpr int kFirstStoreDay = 32874;  // 1990-01-01

int DayNumber(const CivilDate& date);
CivilDate FromDayNumber(int dayNumber);
bool IsWeekday(int dayNumber);
// "YYYY-MM-DD" of a day number.
std::string IsoDay(int dayNumber);
// Parses "YYYY-MM-DD"; nothing for another shape or an impossible date.
std::optional<CivilDate> ParseIsoDate(std::string_view text);

}  // namespace vq::standin
