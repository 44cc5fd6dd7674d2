/*
 * Checks archive extraction through the Machine interface, on a temporary machine whose Windows
 * paths map to host files. The tests build a zip in memory, extract it into a folder of the
 * machine and check the result, the log lines and the files left behind. An entry is counted once:
 * as refused when its name is not accepted, as failed when it could not be written, otherwise as
 * extracted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "archive/archive.h"
#include "child_run.h"
#include "claimed_size_zip.h"
#include "temp_machine.h"

namespace vq {
namespace {

TEST(ArchiveOnMachine, ExtractsInsideTheTargetOnly) {
  test::TempMachine box(test::PaddedSerialProfile());
  Machine& machine = box.get();
  ASSERT_TRUE(machine.CreateFolder("C:\\Apps"));
  ASSERT_TRUE(machine.CreateFolder("C:\\Apps\\SUB"));
  // Backslash counts as a separator too: the second name goes down one folder and up two, which
  // ends above C:\Apps. Sub differs from the existing SUB only in case and must land in it, not
  // make a second folder; the sorted list of names below shows this.
  const auto zip = BuildArchive({{"../escaped.txt", "bad"},
                                 {"sub/..\\..\\escaped2.txt", "bad"},
                                 {"Sub/inner.txt", "in"},
                                 {"run.sh", "#!/bin/sh\n", 0755},
                                 {"new/deeper/file.txt", "deep"}});
  ASSERT_TRUE(zip);
  std::vector<std::string> log;
  const ExtractResult result =
      ExtractArchive(machine, *zip, "C:\\Apps\\", [&](std::string_view line) { log.emplace_back(line); });
  // Refused entries do not spoil the result: two are refused, three written, and Ok() still holds.
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(result.refused, 2u);
  EXPECT_EQ(result.extracted, 3u);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_TRUE(machine.FileExists("C:\\Apps\\SUB\\inner.txt"));
  EXPECT_TRUE(machine.FileExists("C:\\Apps\\new\\deeper\\file.txt"));
  EXPECT_FALSE(machine.FileExists("C:\\escaped.txt"));
  EXPECT_FALSE(machine.FileExists("C:\\escaped2.txt"));
  std::vector<std::string> top;
  for (const FolderEntry& e : machine.ListFolder("C:\\Apps")) top.push_back(e.name);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"SUB", "new", "run.sh"}));
  const auto mode = std::filesystem::status(machine.HostPath("C:\\Apps\\run.sh")).permissions();
  EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST(ArchiveOnMachine, ArchiveFileOnTheMachine) {
  test::TempMachine box(test::PaddedSerialProfile());
  Machine& machine = box.get();
  ASSERT_TRUE(machine.CreateFolder("C:\\In"));
  {
    std::ofstream out(machine.HostPath("C:\\In\\a.zip"), std::ios::binary);
    out << *BuildArchive({{"x.txt", "x"}});
  }
  EXPECT_TRUE(ExtractArchiveFile(machine, "C:\\In\\a.zip", "C:\\In\\Out").Ok());
  EXPECT_TRUE(machine.FileExists("C:\\In\\Out\\x.txt"));
  // A missing zip is reported through the opened field, not by an exception.
  EXPECT_FALSE(ExtractArchiveFile(machine, "C:\\In\\missing.zip", "C:\\In\\Out").opened);
}

std::string HostBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ArchiveOnMachine, LongNamePartsAreRefusedLikeOtherUnsafeNames) {
  std::string deep;
  // Each part has 250 characters, within the 255 that a name may have, but 20 of them with their
  // slashes make 5020, over the 4096 of a Linux path. So the name is accepted and the write fails.
  for (int i = 0; i < 20; ++i) deep += std::string(250, 'd') + "/";
  struct Case {
    std::string name;
    bool refused;
    bool extracted;
  };
  const Case cases[] = {
      {std::string(256, 'f'), true, false},
      {std::string(300, 'p') + "/x.txt", true, false},
      {"ok\\" + std::string(256, 'p') + "\\", true, false},
      {"ok/" + std::string(255, 'f'), false, true},
      {deep + "x.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    test::TempMachine box(test::PaddedSerialProfile());
    Machine& machine = box.get();
    const auto zip = BuildArchive({{c.name, c.name.back() == '\\' ? "" : "bytes"}, {"after.txt", "after"}});
    ASSERT_TRUE(zip);
    std::vector<std::string> log;
    ExtractResult result;
    EXPECT_NO_THROW(result = ExtractArchive(machine, *zip, "C:\\Apps\\",
                                            [&](std::string_view line) { log.emplace_back(line); }));
    EXPECT_EQ(result.refused, c.refused ? 1u : 0u);
    EXPECT_EQ(result.failed, c.refused || c.extracted ? 0u : 1u);
    // after.txt is written in each case, so one bad entry does not stop the next: a refused name
    // leaves 1 extracted, a good one 2, and the too deep path 1 extracted with 1 failed.
    EXPECT_EQ(result.extracted, c.extracted ? 2u : 1u);
    EXPECT_TRUE(machine.FileExists("C:\\Apps\\after.txt"));
    if (c.refused) {
      EXPECT_EQ(log, std::vector<std::string>{"Pominąłem pozycję archiwum spoza katalogu : " + c.name});
    }
  }
}

TEST(ArchiveOnMachine, EntryClaimingHugeSizeFailsAndLeavesTheInstalledFile) {
  test::TempMachine box(test::PaddedSerialProfile());
  Machine& machine = box.get();
  ASSERT_TRUE(machine.CreateFolder("C:\\In"));
  ASSERT_TRUE(machine.CreateFolder("C:\\Apps"));
  ASSERT_TRUE(machine.CreateFolder("C:\\Honest"));  // the children only write files
  {
    std::ofstream installed(machine.HostPath("C:\\Apps\\vantiqo.exe"), std::ios::binary);
    installed << "installed";
  }
  const std::string text(5000, 'h');
  const auto write = [&](const char* winPath, std::uint64_t claimed) {
    std::ofstream out(machine.HostPath(winPath), std::ios::binary);
    out << test::ClaimedSizeZip({{"vantiqo.exe", text, claimed}, {"UpdGUI.exe", "u", 1}});
  };
  // Both files hold the same 5000 bytes for vantiqo.exe; only the claimed size differs, 5000
  // against 4000000000.
  write("C:\\In\\honest.zip", text.size());
  write("C:\\In\\hostile.zip", 4000000000ull);
  const test::ChildRun baseline =
      test::RunInChild([&] { return ExtractArchiveFile(machine, "C:\\In\\honest.zip", "C:\\Honest").Ok(); });
  ASSERT_EQ(baseline.status, 0);
  EXPECT_EQ(HostBytes(machine.HostPath("C:\\Honest\\vantiqo.exe")), text);

  std::vector<std::string> log;
  const test::ChildRun run = test::RunInChild([&] {
    const ExtractResult r = ExtractArchiveFile(machine, "C:\\In\\hostile.zip", "C:\\Apps",
                                               [&](std::string_view line) { log.emplace_back(line); });
    // The child's status carries only this bool, 0 for true, so the counts and the log are checked
    // inside the child.
    return !r.Ok() && r.failed == 1 && r.extracted == 1 && log.size() == 1 &&
           log.front().find("vantiqo.exe") != std::string::npos;
  });
  EXPECT_EQ(run.status, 0) << "not one failed entry with a log line naming it";
  EXPECT_LT(run.peakKiB, baseline.peakKiB + 32 * 1024);
  // The failed entry has the name of an installed file, whose old content must not be lost when
  // the new data turns out bad.
  EXPECT_EQ(HostBytes(machine.HostPath("C:\\Apps\\vantiqo.exe")), "installed");
  EXPECT_EQ(HostBytes(machine.HostPath("C:\\Apps\\UpdGUI.exe")), "u");
}

}  // namespace
}  // namespace vq
