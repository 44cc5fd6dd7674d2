/*
 * Checks the conversion between UTF-8 text and the bytes of a Windows code page, one table for
 * each direction. ToAnsi and FromAnsi take the code page with each call, so the rows are
 * independent of each other and of the system's own page. What cannot be converted becomes "?",
 * while an unknown code page returns the input unchanged.
 */
#include "common/code_page.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace vq {
namespace {

TEST(AnsiCodePage, PolishLogTextsRoundTripThrough1250) {
  const std::string text = "Zakładam katalog: ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ";
  const std::string ansi = ToAnsi(text, 1250);
  // A single-byte page gives one byte per character, although a Polish letter takes two bytes in
  // UTF-8.
  EXPECT_EQ(ansi.size(), CharCount(text));
  EXPECT_EQ(static_cast<unsigned char>(ansi[3]), 0xB3);  // ł
  EXPECT_EQ(FromAnsi(ansi, 1250), text);
}

// One table for every implementation of the conversion (iconv, the Windows
// API): each character the other side cannot hold becomes one "?".
struct Conversion {
  const char* what;
  std::string_view input;
  int codePage;
  std::string_view expected;
};

// Some literals are split after a hex escape because the escape takes in all hex digits that
// follow: "\xF3d" would be one escape, while "\xF3" "d" is the byte F3 and the letter d.
const Conversion kToAnsi[] = {
    {"ASCII as it is", "plain", 1250, "plain"},
    {"Polish letters", "żółw Łódź", 1250,
     "\xBF\xF3\xB3w \xA3\xF3"
     "d\x9F"},
    {"the euro sign", "a€b", 1250,
     "a\x80"
     "b"},
    {"the euro sign in 1252", "€", 1252, "\x80"},
    {"Western letters in 1252", "café", 1252, "caf\xE9"},
    {"no look-alike for ł in 1252", "ł", 1252, "?"},
    {"no look-alike for ą in 1252", "ząb", 1252, "z?b"},
    {"no look-alike for ê in 1251", "ê", 1251, "?"},
    {"Cyrillic in 1251", "Жук", 1251, "\xC6\xF3\xEA"},
    {"a character of no single-byte page", "a漢b", 1250, "a?b"},
    {"outside the basic plane: one mark", "a😀b", 1250, "a?b"},
    {"a C1 control",
     "a\xC2\x81"
     "b",
     1252, "a?b"},
    {"a stray continuation byte",
     "a\x80"
     "b",
     1250, "a?b"},
    {"a sequence cut short at the end", "a\xC5", 1250, "a?"},
    {"a sequence cut short inside takes its length along", "\xC5(x", 1250, "?x"},
    {"an overlong form",
     "\xC0\xAF"
     "x",
     1250, "?x"},
    {"a surrogate",
     "\xED\xA0\x80"
     "x",
     1250, "?x"},
    {"UTF-8 as it is", "żółw", 65001, "żółw"},
    {"Japanese in 932", "日本", 932, "\x93\xFA\x96\x7B"},
};

// In a two-byte page a mark replaces just the lead byte when the next byte cannot trail it: 81 20
// 78 gives "? x", with the blank kept.
const Conversion kFromAnsi[] = {
    {"ASCII as it is", "plain", 1250, "plain"},
    {"Polish letters",
     "\xBF\xF3\xB3w \xA3\xF3"
     "d\x9F",
     1250, "żółw Łódź"},
    {"undefined in 1250",
     "a\x98"
     "b",
     1250, "a?b"},
    {"undefined in 1252", "\x81\x8D\x8F\x90\x9D", 1252, "?????"},
    {"the euro sign in 1252", "\x80", 1252, "€"},
    {"Cyrillic in 1251", "\xC6\xF3\xEA", 1251, "Жук"},
    {"ISO 8859-2", "\xB1\xB6", 28592, "ąś"},
    {"Japanese in 932", "\x93\xFA\x96\x7B", 932, "日本"},
    {"a lead byte alone at the end", "a\x93", 932, "a?"},
    {"a lead byte before a byte that cannot trail it", "\x81\x20x", 932, "? x"},
    {"UTF-8 as it is", "żółw", 65001, "żółw"},
};

TEST(AnsiCodePage, ToAnsiTable) {
  for (const Conversion& c : kToAnsi) {
    EXPECT_EQ(ToAnsi(c.input, c.codePage), c.expected) << c.what;
  }
}

TEST(AnsiCodePage, FromAnsiTable) {
  for (const Conversion& c : kFromAnsi) {
    EXPECT_EQ(FromAnsi(c.input, c.codePage), c.expected) << c.what;
  }
}

TEST(AnsiCodePage, ACodePageTheSystemDoesNotKnowLeavesTextAsItIs) {
  EXPECT_EQ(ToAnsi("żółw", 4242), "żółw");
  // B3 alone is not valid UTF-8 either, yet it comes back as it is and not as "?".
  EXPECT_EQ(FromAnsi("\xB3", 4242), "\xB3");
}

}  // namespace
}  // namespace vq
