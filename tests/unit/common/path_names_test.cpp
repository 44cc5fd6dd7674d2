/*
 * Checks the rules that keep file and folder names from the outside below their intended folder.
 * IsPlainName judges one component, IsPlainRelativeName applies the same rules between
 * backslashes, and IsInsideFolder judges a finished path. GroupFolderPath turns a group name into
 * a folder, or into nullopt when the name cannot give one. The rules are those of Windows,
 * whatever system the test runs on.
 */
#include "common/path_names.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(PathNames, PlainNamesAndTheShapesThatLeaveAFolderOrChangeOnWindows) {
  struct Case {
    // A std::string, because one case holds a NUL byte; as a C string it would end at "a", which
    // is a plain name.
    std::string name;
    bool plain;
  };
  // Device names count up to the first dot, with blanks before it dropped: "NUL .txt" is a device,
  // but "x.CON" is not. Port numbers run from 1 to 9, so "COM0" and "LPT10" are plain.
  const Case cases[] = {
      {"vantiqo.zip", true},
      {"PZU S.A", true},
      {"..a", true},
      {"a..b", true},
      {"Łódź fundusze", true},
      {".hidden", true},
      {"CONSOLE.txt", true},
      {"COM0", true},
      {"LPT10", true},
      {"x.CON", true},
      {std::string(255, 'n'), true},
      // Climbing, roots, drives and streams.
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {". .", false},
      {"  ", false},
      {"..\\x", false},
      {"a/b", false},
      {"\\x", false},
      {"C:x", false},
      {"x::$DATA", false},
      {"x:ads", false},
      // Windows drops trailing dots and blanks.
      {"x.txt.", false},
      {"x.txt ", false},
      {"PZU S.A.", false},
      // Devices, in any case and with any extension.
      {"CON", false},
      {"nul", false},
      {"AUX.txt", false},
      {"Prn", false},
      {"COM1", false},
      {"com9.log", false},
      {"lpt1.dat", false},
      {"LPT9", false},
      {"NUL .txt", false},
      // Characters Windows refuses.
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {std::string("a\0b", 3), false},
      {"a\tb", false},
      {"a\x7f", false},
      {std::string(256, 'n'), false},
      {"\xC4\x85" + std::string(254, 'n'), false},  // 256 bytes, 255 characters
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}

TEST(PathNames, RelativeNamesAreBackslashJoinedPlainComponents) {
  struct Case {
    const char* name;
    bool plain;
  };
  // One bad component spoils the whole name, wherever it stands. An empty one counts as bad, which
  // rules out a leading, doubled or trailing backslash.
  const Case cases[] = {
      {"vantiqo.exe", true},
      {"Szablony\\raport.htm", true},
      {"a\\b\\c.txt", true},
      {"Szablony/raport.htm", false},
      {"..\\..\\windows\\win.ini", false},
      {"a\\..\\..\\x", false},
      {"\\x", false},
      {"a\\\\b", false},
      {"a\\", false},
      {"C:\\x", false},
      {"\\\\?\\C:\\x", false},
      {"a.\\x", false},
      {".. \\x", false},
      {"...\\x", false},
      {"a\\CON", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainRelativeName(c.name), c.plain) << c.name;
}

TEST(PathNames, DigestsAreThirtyTwoHexDigits) {
  EXPECT_TRUE(IsDigestText("0123456789ABCDEFabcdef0123456789"));
  // The near misses are 31 digits, 33 digits, and 32 characters of which the last is g.
  EXPECT_FALSE(IsDigestText("0123456789ABCDEFabcdef012345678"));
  EXPECT_FALSE(IsDigestText("0123456789ABCDEFabcdef01234567890"));
  EXPECT_FALSE(IsDigestText("0123456789ABCDEFabcdef012345678g"));
  EXPECT_FALSE(IsDigestText("..\\..\\..\\windows\\win.ini......."));
  // FileMD5Hex gives "1" for a missing file, and that must not pass as a digest.
  EXPECT_FALSE(IsDigestText("1"));
}

TEST(PathNames, AGroupFolderDropsTrailingDotsAndBlanksOnce) {
  struct Case {
    const char* group;
    std::optional<std::string> folder;
  };
  // The name is trimmed first and judged afterwards: "PZU S.A." becomes the plain "PZU S.A", while
  // "NUL." becomes the device NUL and "..." becomes empty, so both are refused.
  const Case cases[] = {
      {"Akcje", "C:\\ProgramData\\vantiqo\\Data\\Akcje\\"},
      {"PZU S.A.", "C:\\ProgramData\\vantiqo\\Data\\PZU S.A\\"},
      {"Fund . . ", "C:\\ProgramData\\vantiqo\\Data\\Fund\\"},
      {"..\\..\\..\\victim", std::nullopt},
      {"...", std::nullopt},
      {"NUL.", std::nullopt},
      {"Grupa \"A\"", std::nullopt},
      {"a/b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupFolderPath("C:\\ProgramData\\vantiqo\\", c.group), c.folder) << c.group;
  }
  EXPECT_EQ(GroupFolderName("PZU S.A."), "PZU S.A");
}

TEST(PathNames, BuiltPathsStayBelowTheirFolder) {
  struct Case {
    const char* folder;
    const char* path;
    bool inside;
  };
  // The folder must be a prefix in any letter case, and its closing backslash keeps "C:\DataX" out
  // of "C:\Data\". The rest must not be empty and must have plain components, though it may end
  // with a backslash as a group folder does.
  const Case cases[] = {
      {"C:\\Data\\", "C:\\Data\\x.zip", true},   {"C:\\Data\\", "c:\\data\\Szablony\\raport.htm", true},
      {"C:\\Data\\", "C:\\Data\\Akcje\\", true}, {"C:\\Data\\", "C:\\Data\\", false},
      {"C:\\Data\\", "C:\\Data\\..\\x", false},  {"C:\\Data\\", "C:\\Data\\a\\..\\..\\x", false},
      {"C:\\Data\\", "C:\\DataX\\x", false},     {"C:\\Data\\", "C:\\Other\\x", false},
      {"C:\\Data", "C:\\Data\\x", false},  // a folder path ends with "\"
      {"C:\\Data\\", "C:\\Data\\x.\\y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.folder, c.path), c.inside) << c.path;
}

}  // namespace
}  // namespace vq
