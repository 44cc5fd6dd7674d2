/*
 * Checks that dates are padded to fixed width and that times follow a Windows format string.
 */
#include "common/local_time.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(IsoDateText, PadsEveryPart) {
  EXPECT_EQ(IsoDateText(2019, 1, 5), "2019-01-05");
  EXPECT_EQ(IsoDateText(LocalTime{987, 12, 31}), "0987-12-31");
}

TEST(FormatLongTime, WindowsFormats) {
  const LocalTime t{2020, 3, 4, 9, 5, 7};
  const LocalTime pm{2020, 3, 4, 21, 15, 0};
  // With h the clock has twelve hours, so 21:15 gives 9:15 and midnight gives 12. A single t keeps
  // the first letter of AM or PM, and quoted text is copied without its quotes.
  struct Case {
    const char* format;
    LocalTime time;
    const char* expected;
  } cases[] = {
      {"HH:mm:ss", t, "09:05:07"},
      {"H:mm:ss", t, "9:05:07"},
      {"h:mm:ss tt", pm, "9:15:00 PM"},
      {"hh.mm t", t, "09.05 A"},
      {"HH-mm-ss", t, "09-05-07"},
      {"HH'h'mm", t, "09h05"},
      {"h:mm:ss tt", LocalTime{2020, 1, 1, 0, 0, 0}, "12:00:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLongTime(c.format, c.time), c.expected) << c.format;
}

}  // namespace
}  // namespace vq
