/*
 * Checks the conversion between calendar dates and day numbers counted from 1899-12-30, and the
 * strict reading of decimal numbers. ParseDateText has three ways to answer unusable text: the
 * 1910 floor, zero, or an exception.
 */
#include "downloader/day_number.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vq {
namespace {

TEST(DayNumber, KnownDates) {
  EXPECT_EQ(DayNumber(1899, 12, 30), 0);
  EXPECT_EQ(DayNumber(1990, 1, 1), kDayNumber1990);
  EXPECT_EQ(DayNumber(2013, 1, 1), 41275);
  EXPECT_EQ(DayNumber(1910, 1, 1), kDayNumber1910);
  // The thirty years from 1990 to 2019 hold 30 * 365 + 7 leap days = 10957 days, so the last one
  // is 10956 after the first.
  EXPECT_EQ(DayNumber(2019, 12, 31), kDayNumber1990 + 10956);
}

TEST(DayNumber, TextRoundTrip) {
  // Dates before 1910 do not survive the round trip: 0 is written as 1899-12-30 and read back as
  // the floor, 3654.
  for (int n : {0, 3654, 32874, 41275, 43830, 40237, 65535})
    EXPECT_EQ(ParseDateText(DayNumberText(n)), n < kDayNumber1910 ? kDayNumber1910 : n) << n;
  EXPECT_EQ(DayNumberText(0), "1899-12-30");
  EXPECT_EQ(DayNumberText(kDayNumber1990 + 1), "1990-01-02");
  EXPECT_EQ(DayNumberText(DayNumber(2000, 2, 29)), "2000-02-29");
}

TEST(ParseDateText, Shapes) {
  const std::int32_t april5 = DayNumber(2013, 4, 5);
  // A wrong length or a part out of range gives the floor, as with "2013-4-5" or month 13. At the
  // right length, a letter among the digits or an unknown separator gives 0.
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"2013-04-05", april5},
      {"05.04.2013", april5},
      {"2013/04/05", april5},
      {"05-04-2013", april5},
      {"2013 04;05", april5},
      {"05\\04:2013", april5},
      {"2013-13-05", kDayNumber1910},
      {"2013-00-05", kDayNumber1910},
      {"2013-04-32", kDayNumber1910},
      {"1909-12-31", kDayNumber1910},
      {"31.12.1909", kDayNumber1910},
      {"2013x04x05", 0},
      {"", kDayNumber1910},
      {"2013-4-5", kDayNumber1910},
      {"2013-04-05 ", kDayNumber1910},
      {"20a3-04-05", 0},
      {"1910-01-01", kDayNumber1910},
      {"2012-02-29", DayNumber(2012, 2, 29)},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDateText(c.text), c.expected) << c.text;
}

TEST(ParseDateText, ImpossibleDayRaises) {
  // Each day lies within 1 to 31, so it passes the range check and fails only against the length
  // of its month.
  for (const char* text : {"2013-02-31", "31.04.2013", "2013-02-29", "1911-02-29"})
    EXPECT_THROW(ParseDateText(text), std::invalid_argument) << text;
  EXPECT_NO_THROW(ParseDateText("2000-02-29"));
  EXPECT_EQ(ParseDateText("1900-02-29"), kDayNumber1910) << "range checks come first";
}

TEST(DecimalOr, OnlyWholeDecimalNumbers) {
  EXPECT_EQ(DecimalOr("1234", 0), 1234);
  EXPECT_EQ(DecimalOr("-17", 0), -17);
  EXPECT_EQ(DecimalOr("+5", 0), 5);
  // A number too large for the result, such as 99999999999, also gives the fallback.
  for (const char* bad : {"", " 1", "1 ", "12a", "0x10", "$10", "1.5", "99999999999", "+", "-", "+-1"})
    EXPECT_EQ(DecimalOr(bad, -9), -9) << bad;
}

}  // namespace
}  // namespace vq
