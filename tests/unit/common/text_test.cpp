#include "common/text.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(IsoDateText, PadsEveryPart) {
  EXPECT_EQ(IsoDateText(2019, 1, 5), "2019-01-05");
  EXPECT_EQ(IsoDateText(LocalTime{987, 12, 31}), "0987-12-31");
}

TEST(ExpandLineBreaks, OnlyBackslashN) {
  EXPECT_EQ(ExpandLineBreaks("a\\nb"), "a\nb");
  EXPECT_EQ(ExpandLineBreaks("a\\tb\\"), "a\\tb\\");
  EXPECT_EQ(ExpandLineBreaks("\\n\\n"), "\n\n");
  EXPECT_EQ(ExpandLineBreaks("\\\\n"), "\\\n");
}

TEST(FormatLongTime, WindowsFormats) {
  const LocalTime t{2020, 3, 4, 9, 5, 7};
  const LocalTime pm{2020, 3, 4, 21, 15, 0};
  struct Case {
    const char* format;
    LocalTime time;
    const char* expected;
  } cases[] = {
      {"HH:mm:ss", t, "09:05:07"},   {"H:mm:ss", t, "9:05:07"},
      {"h:mm:ss tt", pm, "9:15:00 PM"}, {"hh.mm t", t, "09.05 A"},
      {"HH-mm-ss", t, "09-05-07"},   {"HH'h'mm", t, "09h05"},
      {"h:mm:ss tt", LocalTime{2020, 1, 1, 0, 0, 0}, "12:00:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLongTime(c.format, c.time), c.expected) << c.format;
}

TEST(AnsiCodePage, PolishLogTextsRoundTripThrough1250) {
  const std::string text = "Zakładam katalog: ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ";
  const std::string ansi = ToAnsi(text, 1250);
  EXPECT_EQ(ansi.size(), CharCount(text));
  EXPECT_EQ(static_cast<unsigned char>(ansi[3]), 0xB3);  // ł
  EXPECT_EQ(FromAnsi(ansi, 1250), text);
}

TEST(AnsiCodePage, UnrepresentableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(ToAnsi("a€b", 1250), "a\x80" "b");
  EXPECT_EQ(ToAnsi("a漢b", 1250), "a?b");
  EXPECT_EQ(ToAnsi("ł", 1252), "?");
  EXPECT_EQ(FromAnsi("\x98", 1250), "?");  // undefined in 1250
  EXPECT_EQ(ToAnsi("plain", 1250), "plain");
  EXPECT_EQ(ToAnsi("żółw", 65001), "żółw");
}

TEST(CaseFolding, WindowsStyleNameComparison) {
  EXPECT_TRUE(EqualsNoCase("Program Files", "PROGRAM files"));
  EXPECT_TRUE(EqualsNoCase("Łódź", "łÓDŹ"));
  EXPECT_FALSE(EqualsNoCase("abc", "abd"));
}

TEST(SplitText, KeepsEmptyParts) {
  EXPECT_EQ(SplitText("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
}

}  // namespace
}  // namespace vq
