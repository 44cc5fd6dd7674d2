/*
 * Checks MD5 digests of texts and files as upper-case hex. FileMD5Hex tells its failures apart by
 * value: "1" for a missing file and an empty text for one that cannot be read, neither of which
 * has the length of a digest.
 */
#include "crypto/digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace vq {
namespace {

TEST(MD5Hex, Rfc1321Vectors) {
  EXPECT_EQ(MD5Hex(""), "D495655882F9D46F63A4F23FEACB0C09");
  EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(MD5Hex("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
  // The explicit length carries the NUL byte into the view.
  EXPECT_EQ(MD5Hex(std::string_view("a\0b", 3)).size(), 32u);
}

TEST(FileMD5Hex, MissingEmptyAndFilledFiles) {
  const test::TempFolder folder;
  const auto& dir = folder.path();
  EXPECT_EQ(FileMD5Hex(dir / "missing.bin"), "1");
  { std::ofstream(dir / "empty.bin"); }
  // The stream was a temporary, so the file is already closed here.
  EXPECT_EQ(FileMD5Hex(dir / "empty.bin"), "D495655882F9D46F63A4F23FEACB0C09");
  { std::ofstream(dir / "abc.bin", std::ios::binary) << "abc"; }
  EXPECT_EQ(FileMD5Hex(dir / "abc.bin"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(FileMD5Hex(dir), "");  // a folder cannot be read as a file
}

TEST(SameDigest, IgnoresLetterCase) {
  EXPECT_TRUE(SameDigest("d41d8cd98f00b204e9800998ecf8427e", "D495655882F9D46F63A4F23FEACB0C09"));
  EXPECT_FALSE(SameDigest("D41D8CD98F00B204E9800998ECF8427F", "D495655882F9D46F63A4F23FEACB0C09"));
}

}  // namespace
}  // namespace vq
