/*
 * Checks the archive functions on the host file system: which entry names are accepted, how an
 * archive built in memory is listed and read, and what unpacking does with unsafe names, stored
 * modes and symbolic links. The unpacking tests work in fresh temporary folders, and some keep
 * another folder beside the target so that a write through a link would be seen. ExtractResult
 * counts refused entries apart from failed ones, and the tests rely on that difference.
 */
#include "stores/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "temp_folder.h"

namespace vq {
namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Archive, SafeEntryNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Both kinds of slash separate the parts of a name. "a..b/c" passes because its dots sit inside
  // a longer part, while the names here with a part of just two or three dots are refused, as are
  // a leading separator, a colon and an empty name.
  const Case cases[] = {
      {"file.txt", true},         {"dir/sub/file.txt", true},
      {"dir\\file.txt", true},    {"./file.txt", true},
      {"a..b/c", true},           {"..", false},
      {"../evil", false},         {"a/../../evil", false},
      {"a\\..\\..\\evil", false}, {"/etc/passwd", false},
      {"\\evil", false},          {"C:/evil", false},
      {"c:evil", false},          {"file.txt:stream", false},
      {"a/.../b", false},         {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(Archive, BuildListAndReadOneEntry) {
  const std::string big(100000, 'x');
  // The trailing slash makes "dir/" a folder entry, which has no content but is listed like the
  // others.
  const auto zip = BuildArchive({{"a.txt", "alpha"}, {"dir/", ""}, {"dir/B.bin", big, 0600, false}});
  ASSERT_TRUE(zip);
  EXPECT_LT(BuildArchive({{"x", big}})->size(), big.size() / 10);  // deflated
  EXPECT_EQ(ListArchiveEntries(*zip), (std::vector<std::string>{"a.txt", "dir/", "dir/B.bin"}));
  EXPECT_EQ(ReadArchiveEntry(*zip, "a.txt"), "alpha");
  // Entry names are matched without regard to case, so this finds dir/B.bin.
  EXPECT_EQ(ReadArchiveEntry(*zip, "DIR/b.BIN"), big);
  EXPECT_FALSE(ReadArchiveEntry(*zip, "missing"));
  EXPECT_FALSE(ReadArchiveEntry("not a zip", "a.txt"));
  EXPECT_FALSE(ListArchiveEntries("not a zip"));
}

TEST(Archive, UnsafeEntriesAreSkippedAndLogged) {
  test::TempFolder root;
  const auto target = root / "target";
  const auto zip = BuildArchive({{"../outside.txt", "bad"},
                                 {"good/inner.txt", "fine"},
                                 {"a/../../outside2.txt", "bad"},
                                 {"/abs.txt", "bad"},
                                 {"C:/drive.txt", "bad"},
                                 {"link", "/etc/passwd", S_IFLNK | 0777},
                                 {"top.txt", "top"}});
  ASSERT_TRUE(zip);
  std::vector<std::string> log;
  const ExtractResult result =
      ExtractArchiveToHost(*zip, target, [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_TRUE(result.Ok());
  // Only good/inner.txt and top.txt are written. Four names that leave the target and one symbolic
  // link make the five refusals, and refusals alone leave Ok true.
  EXPECT_EQ(result.extracted, 2u);
  EXPECT_EQ(result.refused, 5u);
  EXPECT_EQ(ReadBytes(target / "good" / "inner.txt"), "fine");
  EXPECT_EQ(ReadBytes(target / "top.txt"), "top");
  EXPECT_FALSE(std::filesystem::exists(target / "link"));
  // Nothing but the target folder appeared beside it.
  std::vector<std::string> besides;
  for (const auto& e : std::filesystem::directory_iterator(root.path()))
    besides.push_back(e.path().filename());
  EXPECT_EQ(besides, std::vector<std::string>{"target"});
  // There is one log line for each refused entry, in archive order, so the link comes last, with a
  // message of its own. The ASSERT keeps the indexing below in range.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Pominąłem pozycję archiwum spoza katalogu : ../outside.txt");
  EXPECT_EQ(log[4], "Pominąłem dowiązanie w archiwum : link");
}

TEST(Archive, StoredUnixModesAreKept) {
  test::TempFolder root;
  const auto zip = BuildArchive({{"run.sh", "#!/bin/sh\nexit 0\n", 04755}, {"data.txt", "d", 0640}});
  ASSERT_TRUE(zip);
  ASSERT_TRUE(ExtractArchiveToHost(*zip, root.path()).Ok());
  using std::filesystem::perms;
  const auto runPerms = std::filesystem::status(root / "run.sh").permissions();
  // The stored 04755 is 0755 plus the set-user-ID bit, and unpacking drops that bit. perms::all
  // covers only the nine read, write and execute bits, so the dropped bit needs its own check.
  EXPECT_EQ(runPerms & perms::all, static_cast<perms>(0755));
  EXPECT_EQ(runPerms & perms::set_uid, perms::none);
  EXPECT_EQ(std::filesystem::status(root / "data.txt").permissions() & perms::all, static_cast<perms>(0640));
}

TEST(Archive, ExistingSymlinkInTargetIsNotFollowed) {
  test::TempFolder root;
  const auto target = root / "target";
  const auto elsewhere = root / "elsewhere";
  std::filesystem::create_directories(target);
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, target / "sub");
  std::filesystem::create_symlink(elsewhere / "f.txt", target / "f.txt");
  const auto zip = BuildArchive({{"sub/x.txt", "x"}, {"f.txt", "y"}});
  const ExtractResult result = ExtractArchiveToHost(*zip, target);
  // Both entry names are acceptable, so nothing is refused; the entries fail because one would
  // pass through a linked folder and the other would land on a linked file.
  EXPECT_EQ(result.failed, 2u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST(Archive, NoFolderIsMadeThroughALinkInTarget) {
  // Folders below an existing link, for a folder entry or a file's parents.
  for (const char* name : {"sub/new/", "sub/new/x.txt", "sub/a/b/", "sub/a/b/x.txt", "ok/../sub/c/"}) {
    test::TempFolder root;
    const auto target = root / "target";
    const auto elsewhere = root / "elsewhere";
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, target / "sub");
    const auto zip = BuildArchive({{name, "x"}});
    ASSERT_TRUE(zip) << name;
    const ExtractResult result = ExtractArchiveToHost(*zip, target);
    EXPECT_EQ(result.extracted, 0u) << name;
    // The sum accepts either outcome, since a name such as "ok/../sub/c/" may be refused before
    // the link in its path matters.
    EXPECT_EQ(result.failed + result.refused, 1u) << name;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << name;
  }
}

TEST(Archive, NotAnArchive) {
  test::TempFolder root;
  const ExtractResult result = ExtractArchiveToHost("garbage", root.path());
  EXPECT_FALSE(result.opened);
  EXPECT_FALSE(result.Ok());
}

}  // namespace
}  // namespace vq
