/*
 * Tests the archive functions directly on host folders: the name check, building, listing, reading
 * into memory and extraction. The extraction tests look for two things above all: nothing is
 * written outside the target, and a bad entry costs only itself. Memory use is measured in child
 * processes and judged against a baseline run on a small, honest archive. A child's true result
 * comes back as status 0 and a false one as 1.
 */
#include "archive/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "child_run.h"
#include "claimed_size_zip.h"
#include "temp_folder.h"

namespace vq {
namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Archive, SafeEntryNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Both separators count, and a name may not climb above its start: a/../../evil goes down one
  // and up two. Dots inside a part are accepted, as in a..b, but a part ending in a dot or space
  // is refused, since Windows drops those and would use another name. Device names are refused
  // below a folder, in lower case and with an extension too. Empty parts in the middle and a
  // trailing slash pass.
  const Case cases[] = {
      {"file.txt", true},
      {"dir/sub/file.txt", true},
      {"dir\\file.txt", true},
      {"./file.txt", true},
      {"a..b/c", true},
      {"..", false},
      {"../evil", false},
      {"a/../../evil", false},
      {"a\\..\\..\\evil", false},
      {"/etc/passwd", false},
      {"\\evil", false},
      {"C:/evil", false},
      {"c:evil", false},
      {"file.txt:stream", false},
      {"a/.../b", false},
      {"", false},
      // A name part longer than a folder can hold.
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {"dir/" + std::string(300, 'n') + "/file.txt", false},
      {"\xC4\x85" + std::string(254, 'n'), false},  // 256 bytes, 255 characters
      // Names Windows writes as another file, or not at all.
      {"CON", false},
      {"NUL", false},
      {"AUX.txt", false},
      {"dir/COM1", false},
      {"lpt1.dat", false},
      {"a<b.txt", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"x.txt.", false},
      {"a.\\x", false},
      {".. \\x", false},
      {"dir /x", false},
      {"dir//file.txt", true},
      {"dir/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(Archive, BuildListAndReadOneEntry) {
  const std::string big(100000, 'x');
  const auto zip = BuildArchive({{"a.txt", "alpha"}, {"dir/", ""}, {"dir/B.bin", big, 0600, false}});
  ASSERT_TRUE(zip);
  EXPECT_LT(BuildArchive({{"x", big}})->size(), big.size() / 10);  // deflated
  EXPECT_EQ(ListArchiveEntries(*zip), (std::vector<std::string>{"a.txt", "dir/", "dir/B.bin"}));
  EXPECT_EQ(ReadArchiveEntry(*zip, "a.txt"), "alpha");
  // The entry was stored as dir/B.bin, so this lookup must ignore case.
  EXPECT_EQ(ReadArchiveEntry(*zip, "DIR/b.BIN"), big);
  EXPECT_FALSE(ReadArchiveEntry(*zip, "missing"));
  EXPECT_FALSE(ReadArchiveEntry("not a zip", "a.txt"));
  EXPECT_FALSE(ListArchiveEntries("not a zip"));
}

TEST(Archive, UnsafeEntriesAreSkippedAndLogged) {
  test::TempFolder root;
  const auto target = root / "target";
  // Five of the seven entries are to be refused: two climb out, one is absolute, one names a
  // drive, and the one called link is a symbolic link by its Unix mode, with the link target as
  // its data. That last one has an acceptable name and is refused for its type.
  const auto zip = BuildArchive({{"../outside.txt", "bad"},
                                 {"good/inner.txt", "fine"},
                                 {"a/../../outside2.txt", "bad"},
                                 {"/abs.txt", "bad"},
                                 {"C:/drive.txt", "bad"},
                                 {"link", "/etc/passwd", kZipUnixSymlink | 0777},
                                 {"top.txt", "top"}});
  ASSERT_TRUE(zip);
  std::vector<std::string> log;
  const ExtractResult result =
      ExtractArchiveToHost(*zip, target, [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_TRUE(result.Ok());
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
  // One line for each refusal, in archive order. A mismatch must end the test here because log[4]
  // is read next. A link gets wording of its own.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Pominąłem pozycję archiwum spoza katalogu : ../outside.txt");
  EXPECT_EQ(log[4], "Pominąłem dowiązanie w archiwum : link");
}

TEST(Archive, StoredUnixModesAreKept) {
  test::TempFolder root;
  // 04755 is 0755 plus the set-uid bit. The permission bits must survive and the set-uid bit must
  // not; perms::all covers just 0777, so that bit needs its own check below.
  const auto zip = BuildArchive({{"run.sh", "#!/bin/sh\nexit 0\n", 04755}, {"data.txt", "d", 0640}});
  ASSERT_TRUE(zip);
  ASSERT_TRUE(ExtractArchiveToHost(*zip, root.path()).Ok());
  using std::filesystem::perms;
  const auto runPerms = std::filesystem::status(root / "run.sh").permissions();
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
  // This link points to a file that does not exist. Opening it for writing in the usual way would
  // create elsewhere/f.txt, and the folder would no longer be empty.
  std::filesystem::create_symlink(elsewhere / "f.txt", target / "f.txt");
  const auto zip = BuildArchive({{"sub/x.txt", "x"}, {"f.txt", "y"}});
  const ExtractResult result = ExtractArchiveToHost(*zip, target);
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
    // The last name holds a .. part, so either a refusal or a failure will do, as long as nothing
    // is made in elsewhere.
    EXPECT_EQ(result.failed + result.refused, 1u) << name;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << name;
  }
}

TEST(Archive, NotAnArchive) {
  test::TempFolder root;
  const ExtractResult result = ExtractArchiveToHost("garbage", root.path());
  EXPECT_FALSE(result.opened);
  // Ok() must also be false for data that never opened as an archive, not only after failed
  // entries.
  EXPECT_FALSE(result.Ok());
}

const char* const kRefusedLine = "Pominąłem pozycję archiwum spoza katalogu : ";

TEST(Archive, LongNamesAreRefusedOrFailWithoutEndingTheProgram) {
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += std::string(250, 'd') + "/";  // parts fit, the whole path does not
  struct Case {
    std::string name;
    bool refused;
    bool extracted;
  };
  // The expected counts follow from the two flags: a refused name gives 1 refused and 1 extracted,
  // a fitting one 2 extracted, and neither flag 1 failed and 1 extracted. Neither is set for the
  // deep paths, whose 20 parts of 251 characters, slash included, make 5020, over the Linux path
  // limit of 4096.
  const Case cases[] = {
      {std::string(256, 'f'), true, false},
      {std::string(300, 'p') + "/x.txt", true, false},
      {"ok/" + std::string(300, 'p') + "/", true, false},
      {"ok/" + std::string(255, 'f'), false, true},
      {deep + "x.txt", false, false},
      {deep, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    test::TempFolder root;
    const auto zip = BuildArchive({{c.name, c.name.back() == '/' ? "" : "bytes"}, {"after.txt", "after"}});
    ASSERT_TRUE(zip);
    std::vector<std::string> log;
    ExtractResult result;
    EXPECT_NO_THROW(result = ExtractArchiveToHost(*zip, root / "target",
                                                  [&](std::string_view line) { log.emplace_back(line); }));
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.refused, c.refused ? 1u : 0u);
    EXPECT_EQ(result.failed, c.refused || c.extracted ? 0u : 1u);
    EXPECT_EQ(result.extracted, c.extracted ? 2u : 1u);
    EXPECT_EQ(ReadBytes(root / "target" / "after.txt"), "after");
    if (c.refused) {
      EXPECT_EQ(log, std::vector<std::string>{kRefusedLine + c.name});
    } else {
      // The log is empty when the file was written. A path that is too long may leave a line, but
      // not the one for refused names.
      EXPECT_TRUE(log.empty() || log.front().find(kRefusedLine) == std::string::npos);
    }
  }
}

// Entries whose headers do not tell the truth about their unpacked size, or
// whose data does not match its CRC.
struct HostileCase {
  const char* what;
  test::ClaimedEntry entry;
};

std::vector<HostileCase> HostileEntries() {
  // The cases hold the same 5000 bytes and differ in the claim alone. The claims of 12 and 5001
  // call for no large allocation; they test that the size is checked against the data in both
  // directions.
  const std::string text(5000, 'h');
  std::vector<HostileCase> cases = {
      {"4 GB claimed", {"vantiqo.exe", text, 4000000000ull}},
      {"900 MiB claimed", {"vantiqo.exe", text, 900 * test::kMiB}},
      {"fewer bytes claimed than held", {"vantiqo.exe", text, 12}},
      {"one byte more claimed", {"vantiqo.exe", text, text.size() + 1}},
  };
  return cases;
}

// Peak memory of a reader on a hostile archive against the same reader on
// the honest one: the claim must not turn into an allocation.
constexpr std::uint64_t kSlackKiB = 32 * 1024;

TEST(Archive, InMemoryReadersRefuseEntriesThatLieAboutTheirSize) {
  const std::string honest = test::ClaimedSizeZip({{"vantiqo.exe", std::string(5000, 'h'), 5000}});
  // Shows first that both readers accept this kind of zip when its claim is true, so that the
  // refusals below come from the claim.
  ASSERT_EQ(ReadArchiveEntry(honest, "vantiqo.exe"), std::string(5000, 'h'));
  ASSERT_EQ(ReadFirstArchiveEntry(honest), std::string(5000, 'h'));
  const std::function<std::optional<std::string>(const std::string&)> readers[] = {
      [](const std::string& zip) { return ReadArchiveEntry(zip, "vantiqo.exe"); },
      [](const std::string& zip) { return ReadFirstArchiveEntry(zip); },
  };
  for (const auto& read : readers) {
    const test::ChildRun baseline = test::RunInChild([&] { return read(honest).has_value(); });
    ASSERT_EQ(baseline.status, 0);
    for (const HostileCase& c : HostileEntries()) {
      SCOPED_TRACE(c.what);
      const std::string zip = test::ClaimedSizeZip({c.entry});
      const test::ChildRun run = test::RunInChild([&] { return read(zip).has_value(); });
      EXPECT_EQ(run.status, 1) << "the entry was read";
      // The allowance of 32 MiB leaves room for differences between runs, yet lies far below the
      // claims of 900 MiB and 4 GB.
      EXPECT_LT(run.peakKiB, baseline.peakKiB + kSlackKiB);
    }
  }
}

TEST(Archive, ExtractionRefusesEntriesThatLieAboutTheirSizeAndNamesThem) {
  const auto build = [](const test::ClaimedEntry& hostile) {
    // An entry on each side of the bad one shows that extraction goes on after a failure.
    return test::ClaimedSizeZip({{"before.txt", "b", 1}, hostile, {"after.txt", "a", 1}});
  };
  test::TempFolder honestRoot;
  const std::string honest = build({"vantiqo.exe", std::string(5000, 'h'), 5000});
  const test::ChildRun baseline =
      test::RunInChild([&] { return ExtractArchiveToHost(honest, honestRoot.path()).Ok(); });
  ASSERT_EQ(baseline.status, 0);
  ASSERT_EQ(ReadBytes(honestRoot / "vantiqo.exe"), std::string(5000, 'h'));
  for (const HostileCase& c : HostileEntries()) {
    SCOPED_TRACE(c.what);
    test::TempFolder root;
    const std::string zip = build(c.entry);
    const test::ChildRun run = test::RunInChild([&] {
      std::vector<std::string> log;
      const ExtractResult r =
          ExtractArchiveToHost(zip, root.path(), [&](std::string_view line) { log.emplace_back(line); });
      return r.opened && r.failed == 1 && r.extracted == 2 && log.size() == 1 &&
             log.front().find("vantiqo.exe") != std::string::npos;
    });
    EXPECT_EQ(run.status, 0) << "not one failed entry with a log line naming it";
    EXPECT_LT(run.peakKiB, baseline.peakKiB + kSlackKiB);
    EXPECT_FALSE(std::filesystem::exists(root / "vantiqo.exe"));
    EXPECT_EQ(ReadBytes(root / "after.txt"), "a");
  }
}

TEST(Archive, DamagedEntryIsNeitherReadNorWritten) {
  std::string zip = test::ClaimedSizeZip({{"data.txt", std::string(3000, 'd'), 3000}});
  // Relies on the zip holding the data uncompressed, so that a run of 100 d is found; the single d
  // that starts data.txt cannot match. Changing one byte in place leaves the sizes right, and only
  // the CRC gives it away.
  zip[zip.find(std::string(100, 'd')) + 50] = 'X';  // the data no longer matches its CRC
  EXPECT_FALSE(ReadArchiveEntry(zip, "data.txt"));
  EXPECT_FALSE(ReadFirstArchiveEntry(zip));
  test::TempFolder root;
  const ExtractResult r = ExtractArchiveToHost(zip, root.path());
  EXPECT_EQ(r.failed, 1u);
  EXPECT_FALSE(std::filesystem::exists(root / "data.txt"));
}

TEST(Archive, LargeEntryStreamsToDiskButNotIntoMemory) {
  const std::size_t size = 72 * test::kMiB;  // over the bound of an entry read into memory
  std::optional<std::string> zip;
  {
    // Lives in this block only, so the unpacked 72 MiB are freed before a child is measured.
    std::string bytes(size, 'z');
    // Marks each 4096th byte with its block number, cut to a char: block 300 holds 300 - 256 = 44.
    // Data that moved would show in the checks at the end. The rest stays z, so the zip is still
    // small.
    for (std::size_t i = 0; i < size; i += 4096) bytes[i] = static_cast<char>(i / 4096);
    zip = BuildArchive({{"big.bin", bytes}});
  }
  ASSERT_TRUE(zip);
  ASSERT_LT(zip->size(), size / 50);
  // The archive is well formed, so the refusal comes from the size alone.
  const test::ChildRun read = test::RunInChild([&] { return ReadFirstArchiveEntry(*zip).has_value(); });
  EXPECT_EQ(read.status, 1) << "an in-memory read took the whole entry";

  test::TempFolder root;
  // Same entry name and same folder as the large run, which therefore also has to replace the
  // small file left here.
  const std::string small = *BuildArchive({{"big.bin", "small"}});
  const test::ChildRun baseline =
      test::RunInChild([&] { return ExtractArchiveToHost(small, root.path()).Ok(); });
  ASSERT_EQ(baseline.status, 0);
  const test::ChildRun run = test::RunInChild([&] { return ExtractArchiveToHost(*zip, root.path()).Ok(); });
  EXPECT_EQ(run.status, 0);
  // The entry has 72 MiB and the allowance is 32 MiB, so an extraction that held all of it in
  // memory would fail here.
  EXPECT_LT(run.peakKiB, baseline.peakKiB + kSlackKiB);
  EXPECT_EQ(std::filesystem::file_size(root / "big.bin"), size);
  const std::string written = ReadBytes(root / "big.bin");
  EXPECT_EQ(written[4096 * 300], static_cast<char>(300));
  EXPECT_EQ(written[size - 1], 'z');
}

}  // namespace
}  // namespace vq
