/*
 * Exercises file and folder operations of a temporary machine through Windows paths and compares
 * the results with the host folders behind them. Names match without regard to case, while
 * attributes, read-only protection and one-level folder creation follow Windows habits. Host links
 * planted in the tree must show up as links and must not lead a deletion outside. Each test builds
 * its own machine, so the steps inside a test depend on one another but the tests do not.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "temp_machine.h"

namespace vq {
namespace {

TEST(Files, ReadOnlyFileCannotBeDeletedUntilItsAttributeIsCleared) {
  test::TempMachine m;
  m.WriteFile("C:\\Data\\a.txt");
  ASSERT_TRUE(m->SetAttributes("c:\\data\\A.TXT", kAttrReadOnly | kAttrHidden));
  EXPECT_EQ(m->GetAttributes("C:\\Data\\a.txt"), kAttrReadOnly | kAttrHidden);
  // The read-only bit blocks the removal, and the file must survive the failed attempt.
  EXPECT_FALSE(m->RemoveFile("C:\\Data\\a.txt"));
  EXPECT_TRUE(m->FileExists("C:\\Data\\a.txt"));
  ASSERT_TRUE(m->SetAttributes("C:\\Data\\a.txt", kAttrNormal));
  EXPECT_EQ(m->GetAttributes("C:\\Data\\a.txt"), kAttrNormal);
  EXPECT_TRUE(m->RemoveFile("C:\\Data\\a.txt"));
  EXPECT_FALSE(m->FileExists("C:\\Data\\a.txt"));
  EXPECT_FALSE(m->RemoveFile("C:\\Data\\a.txt"));
  // A missing file gives no value, which differs from a file whose attributes are kAttrNormal.
  EXPECT_FALSE(m->GetAttributes("C:\\Data\\a.txt").has_value());
}

TEST(Files, CreateFolderMakesOneLevelOnly) {
  test::TempMachine m;
  // C:\New does not exist yet, and a missing parent is not created along the way.
  EXPECT_FALSE(m->CreateFolder("C:\\New\\Deeper"));
  EXPECT_TRUE(m->CreateFolder("C:\\New\\"));
  EXPECT_FALSE(m->CreateFolder("c:\\new"));  // exists
  EXPECT_TRUE(m->CreateFolder("C:\\NEW\\Deeper"));
  // The folder keeps the spelling it was created with, although the path below it was given as
  // C:\NEW.
  EXPECT_TRUE(std::filesystem::is_directory(m->Root() / "drive_c/New/Deeper"));
  EXPECT_TRUE(m->CreateFolder("E:\\"));  // a further drive on demand
  EXPECT_TRUE(m->RemoveFolder("C:\\New\\Deeper"));
  EXPECT_TRUE(m->FolderExists("C:\\New"));
}

TEST(Files, ListsEntriesWithAttributesAndCopies) {
  test::TempMachine m;
  m.WriteFile("C:\\L\\f.txt", "hello");
  ASSERT_TRUE(m->CreateFolder("C:\\L\\Sub"));
  ASSERT_TRUE(m->SetAttributes("C:\\L\\f.txt", kAttrHidden | kAttrSystem));
  const auto entries = m->ListFolder("C:\\l");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Sub");
  EXPECT_TRUE(entries[0].IsFolder());
  EXPECT_EQ(entries[1].attributes, kAttrHidden | kAttrSystem);
  EXPECT_TRUE(m->CopyFileTo("C:\\L\\f.txt", "C:\\L\\g.txt", true));
  // The last argument true refuses an existing target, so the same copy succeeds once and then
  // fails.
  EXPECT_FALSE(m->CopyFileTo("C:\\L\\f.txt", "C:\\L\\g.txt", true));
  std::ifstream in(m->HostPath("C:\\L\\g.txt"));
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "hello");
}

TEST(Files, DeleteTreeNeverFollowsALinkOutOfTheTree) {
  test::TempMachine m;
  std::filesystem::create_directories(m.Outside());
  std::ofstream(m.Outside() / "keep.txt") << "host file";
  m.WriteFile("C:\\T\\a\\b.txt");
  // DeleteTree has to remove this read-only file, which RemoveFile would refuse.
  ASSERT_TRUE(m->SetAttributes("C:\\T\\a\\b.txt", kAttrReadOnly));
  std::filesystem::create_directory_symlink(m.Outside(), m->HostPath("C:\\T\\a") / "link");

  const auto entries = m->ListFolder("C:\\T\\a");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "link");
  EXPECT_FALSE(entries[1].IsFolder());
  // Reporting the link without a folder attribute keeps a caller that walks the listing from
  // descending into it.
  EXPECT_EQ(entries[1].attributes, kAttrReparsePoint);

  EXPECT_TRUE(m->DeleteTree("C:\\T"));
  EXPECT_FALSE(m->FolderExists("C:\\T"));
  EXPECT_TRUE(std::filesystem::exists(m.Outside() / "keep.txt"));
  // The root of a drive is refused as a tree to delete.
  EXPECT_FALSE(m->DeleteTree("C:\\"));
}

TEST(Files, CurrentDirectoryResolvesRelativePaths) {
  test::TempMachine m;
  EXPECT_FALSE(m->ChangeDirectory("C:\\Missing"));
  ASSERT_TRUE(m->ChangeDirectory("c:\\program files"));
  // The current directory keeps the caller's spelling and gains a closing backslash; the host
  // folder below is still the existing "Program Files".
  EXPECT_EQ(m->CurrentDirectory(), "C:\\program files\\");
  m.WriteFile("x.txt");
  EXPECT_TRUE(std::filesystem::exists(m->Root() / "drive_c/Program Files/x.txt"));
}

}  // namespace
}  // namespace vq
