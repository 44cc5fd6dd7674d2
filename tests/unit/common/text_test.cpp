/*
 * Checks the expansion of a typed backslash and n into a line break, and splitting that keeps
 * empty parts.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(ExpandLineBreaks, OnlyBackslashN) {
  EXPECT_EQ(ExpandLineBreaks("a\\nb"), "a\nb");
  EXPECT_EQ(ExpandLineBreaks("a\\tb\\"), "a\\tb\\");
  EXPECT_EQ(ExpandLineBreaks("\\n\\n"), "\n\n");
  // The first backslash does not escape the second, which still pairs with n.
  EXPECT_EQ(ExpandLineBreaks("\\\\n"), "\\\n");
}

TEST(SplitText, KeepsEmptyParts) {
  EXPECT_EQ(SplitText("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
}

}  // namespace
}  // namespace vq
