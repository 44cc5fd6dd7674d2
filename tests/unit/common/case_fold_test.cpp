/*
 * Checks that names compare equal when they differ in letter case alone, Polish letters included.
 */
#include "common/case_fold.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(CaseFolding, WindowsStyleNameComparison) {
  EXPECT_TRUE(EqualsNoCase("Program Files", "PROGRAM files"));
  EXPECT_TRUE(EqualsNoCase("Łódź", "łÓDŹ"));
  EXPECT_FALSE(EqualsNoCase("abc", "abd"));
}

}  // namespace
}  // namespace vq
