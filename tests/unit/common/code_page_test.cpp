#include "common/code_page.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace vq {
namespace {

TEST(AnsiCodePage, PolishLogTextsRoundTripThrough1250) {
  const std::string text = "Zakładam katalog: ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ";
  const std::string ansi = ToAnsi(text, 1250);
  EXPECT_EQ(ansi.size(), CharCount(text));
  EXPECT_EQ(static_cast<unsigned char>(ansi[3]), 0xB3);  // ł
  EXPECT_EQ(FromAnsi(ansi, 1250), text);
}

TEST(AnsiCodePage, UnrepresentableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(ToAnsi("a€b", 1250),
            "a\x80"
            "b");
  EXPECT_EQ(ToAnsi("a漢b", 1250), "a?b");
  EXPECT_EQ(ToAnsi("ł", 1252), "?");
  EXPECT_EQ(FromAnsi("\x98", 1250), "?");  // undefined in 1250
  EXPECT_EQ(ToAnsi("plain", 1250), "plain");
  EXPECT_EQ(ToAnsi("żółw", 65001), "żółw");
}

}  // namespace
}  // namespace vq
