#pragma once
// Dates of the quote data: whole days since 1899-12-30, as the service and
// the group data store count them.
#include <cstdint>
#include <string>
#include <string_view>

namespace vq {

inline constexpr int kDayNumber1990 = 32874;  // 1990-01-01, day index 0 of a store block
inline constexpr int kDayNumber1910 = 3654;   // 1910-01-01, the fallback of ParseDateText

// Day number of a civil date (no range check).
std::int32_t DayNumber(int year, int month, int day);
// IsoDateText of a day number.
std::string DayNumberText(std::int32_t dayNumber);

// A date text of the service ("2013-04-05", "05.04.2013", ...) as a day number:
// 1910-01-01 for a text of the wrong length or out-of-range parts, 0 for a
// ten-character text of neither shape. Throws std::invalid_argument for a
// day that does not exist (2013-02-31).
std::int32_t ParseDateText(std::string_view text);

// A whole decimal number with an optional sign; `fallback` for anything else
// (empty, blanks, hex, overflow of 32 bits).
std::int32_t DecimalOr(std::string_view text, std::int32_t fallback);

}  // namespace vq
