/*
 * Unpacks archives onto the sandbox machine, where names are Windows paths and an existing folder
 * is found whatever its case. One test mixes unsafe and ordinary entries in an archive held in
 * memory; the other reads the archive from a file on the machine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sandbox_fixture.h"
#include "stores/archive.h"

namespace vq {
namespace {

TEST(ArchiveOnMachine, ExtractsInsideTheTargetOnly) {
  test::SandboxFixture box;
  Machine& machine = box.machine();
  ASSERT_TRUE(machine.CreateFolder("C:\\Apps"));
  ASSERT_TRUE(machine.CreateFolder("C:\\Apps\\SUB"));
  const auto zip = BuildArchive({{"../escaped.txt", "bad"},
                                 {"sub/..\\..\\escaped2.txt", "bad"},
                                 {"Sub/inner.txt", "in"},
                                 {"run.sh", "#!/bin/sh\n", 0755},
                                 {"new/deeper/file.txt", "deep"}});
  ASSERT_TRUE(zip);
  std::vector<std::string> log;
  const ExtractResult result =
      ExtractArchive(machine, *zip, "C:\\Apps\\", [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_TRUE(result.Ok());
  // Both refused names climb out of the target: sub/..\..\escaped2.txt goes down one folder and up
  // two, with backslashes counted as separators too.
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
  // Sub/inner.txt went into the existing SUB, so no second folder spelled Sub appears. Capitals
  // sort before small letters, which puts SUB first.
  EXPECT_EQ(top, (std::vector<std::string>{"SUB", "new", "run.sh"}));
  const auto mode = std::filesystem::status(machine.HostPath("C:\\Apps\\run.sh")).permissions();
  EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST(ArchiveOnMachine, ArchiveFileOnTheMachine) {
  test::SandboxFixture box;
  Machine& machine = box.machine();
  ASSERT_TRUE(machine.CreateFolder("C:\\In"));
  {
    std::ofstream out(machine.HostPath("C:\\In\\a.zip"), std::ios::binary);
    out << *BuildArchive({{"x.txt", "x"}});
  }
  EXPECT_TRUE(ExtractArchiveFile(machine, "C:\\In\\a.zip", "C:\\In\\Out").Ok());
  EXPECT_TRUE(machine.FileExists("C:\\In\\Out\\x.txt"));
  // A missing archive file shows as opened being false, not as an exception.
  EXPECT_FALSE(ExtractArchiveFile(machine, "C:\\In\\missing.zip", "C:\\In\\Out").opened);
}

}  // namespace
}  // namespace vq
