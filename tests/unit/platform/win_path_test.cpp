/*
 * Checks how Windows paths become host paths: first the parsing of text against a current
 * directory, then the mapping of each component to a folder below the machine root. Parsing needs
 * no files, while the mapping tests use a real TempMachine because case and symbolic links depend
 * on what is on disk.
 */
#include "platform/sandbox/win_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_machine.h"

namespace vq::sandbox {
namespace {

struct ParseCase {
  const char* text;
  const char* expected;  // nullptr: refused
};

TEST(WinPath, ParsesAgainstTheCurrentDirectory) {
  const WinPath cwd{'c', {"Users", "Tester"}};
  // A drive without a backslash is relative only on the current drive: "C:rel" lands in
  // C:\Users\Tester, but "D:rel" starts at the root of D. The current folder is two levels deep,
  // so the third ".." in "..\..\.." climbs above the root and is refused.
  const ParseCase cases[] = {
      {"C:\\Program Files\\Ostrel\\", "C:\\Program Files\\Ostrel"},
      {"c:/a//b\\\\c", "C:\\a\\b\\c"},
      {"D:\\", "D:\\"},
      {"\\vantiqo\\", "C:\\vantiqo"},
      {"sub\\file.txt", "C:\\Users\\Tester\\sub\\file.txt"},
      {"C:rel", "C:\\Users\\Tester\\rel"},
      {"D:rel", "D:\\rel"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:\\..\\x", nullptr},
      {"..\\..\\..", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"\\\\?\\C:\\x", nullptr},
      {"1:\\x", nullptr},
      {"C:\\a\\b:stream", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseWinPath(c.text, cwd);
    if (c.expected == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    } else {
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed->Text(), c.expected) << c.text;
    }
  }
}

TEST(WinPath, ResolvesEveryComponentWithoutRegardToCase) {
  test::TempMachine m;
  ASSERT_TRUE(m->CreateFolder("C:\\Users\\Tester\\AppData\\Local\\Temp\\zv"));
  const auto host = m->HostPath("c:\\USERS\\tester\\appdata\\LOCAL\\temp\\zV\\reg.db");
  // Folders that exist take their spelling from disk, while reg.db does not exist and keeps the
  // spelling it was given.
  EXPECT_EQ(host, m->Root() / "drive_c/Users/Tester/AppData/Local/Temp/zv/reg.db");
  EXPECT_TRUE(m->FolderExists("C:\\users\\TESTER\\AppData\\Local\\Temp\\ZV\\"));
  EXPECT_EQ(m->HostPath("D:\\Apps\\x"), m->Root() / "drive_d/Apps/x");
}

TEST(WinPath, RefusesSymbolicLinksThatLeaveTheRoot) {
  test::TempMachine m;
  std::filesystem::create_directories(m.Outside());
  const auto inside = m->HostPath("C:\\ProgramData");
  std::filesystem::create_directory_symlink(m.Outside(), inside / "escape");
  std::filesystem::create_directory_symlink(m->HostPath("C:\\Program Files"), inside / "pf");

  EXPECT_THROW(m->HostPath("C:\\ProgramData\\escape\\file"), MachineError);
  // The link is found in the wrong case too, so changing case does not get past the check.
  EXPECT_THROW(m->HostPath("C:\\ProgramData\\ESCAPE"), MachineError);
  // HostPath throws for such a path, whereas CreateFolder reports it as false and must leave the
  // outside folder untouched.
  EXPECT_FALSE(m->CreateFolder("C:\\ProgramData\\escape\\new"));
  EXPECT_FALSE(std::filesystem::exists(m.Outside() / "new"));
  // A link that stays inside the machine is followed.
  EXPECT_EQ(m->HostPath("C:\\ProgramData\\pf\\x"), m->Root() / "drive_c/Program Files/x");
}

}  // namespace
}  // namespace vq::sandbox
