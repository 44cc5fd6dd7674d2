/*
 * Checks the conversion between calendar dates, day numbers counted from 1899-12-30, and ISO text.
 * Each known date is converted in both directions.
 */
#include "dates.h"

#include <gtest/gtest.h>

namespace vq::standin {
namespace {

TEST(StandinDates, DayNumbersOfKnownDates) {
  struct Case {
    CivilDate date;
    int day;
  };
  // From 1990-01-01 to 2019-12-31 there are 30 * 365 + 7 leap days - 1 = 10956 days. The last case
  // needs 2000 to be a leap year.
  const Case cases[] = {{{1899, 12, 30}, 0},
                        {{1990, 1, 1}, 32874},
                        {{2013, 1, 1}, 41275},
                        {{2019, 12, 31}, 32874 + 10956},
                        {{2000, 2, 29}, 36585}};
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.date), c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(FromDayNumber(c.day), c.date);
  }
}

TEST(StandinDates, WeekdaysAndIsoText) {
  EXPECT_FALSE(IsWeekday(DayNumber({2019, 12, 28})));  // Saturday
  EXPECT_FALSE(IsWeekday(DayNumber({2019, 12, 29})));  // Sunday
  EXPECT_TRUE(IsWeekday(DayNumber({2019, 12, 30})));   // Monday
  EXPECT_TRUE(IsWeekday(DayNumber({2019, 12, 27})));   // Friday
  EXPECT_EQ(IsoDay(32874), "1990-01-01");
}

TEST(StandinDates, ParsesOnlyRealIsoDates) {
  EXPECT_EQ(ParseIsoDate("2019-12-31"), (CivilDate{2019, 12, 31}));
  // Well-formed text is not enough: February 30 is refused, and so is a month or day without its
  // leading zero.
  for (const char* bad : {"2019-02-30", "2019-13-01", "2019/12/31", "31.12.2019", "", "2019-1-1"})
    EXPECT_FALSE(ParseIsoDate(bad).has_value()) << bad;
}

}  // namespace
}  // namespace vq::standin
