/*
 * Checks how the built-in portfolio store and the updater program are placed on a test machine.
 * The fixture makes the all-users folders and looks up the per-user path, but leaves the per-user
 * folders to the tests, because their presence decides whether a per-user copy is made. Read and
 * Write go straight to the host files behind the machine's Windows paths, so contents can be
 * planted before a call and compared after it.
 */
#include "stores/installed_payloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "stores/embedded_resources.h"
#include "system/folders.h"
#include "temp_machine.h"

namespace vq {
namespace {

const char* const kDataFolder = "C:\\ProgramData\\vantiqo\\";

class InstalledPayloads : public ::testing::Test {
 protected:
  void SetUp() override {
    userPath = machine.KnownFolderPath(KnownFolder::UserAppData).value();
    ASSERT_TRUE(machine.CreateFolder(kDataFolder));
    ASSERT_TRUE(machine.CreateFolder(std::string(kDataFolder) + "Settings"));
  }
  std::string Read(const std::string& winPath) {
    std::ifstream in(machine.HostPath(winPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& winPath, const std::string& text) {
    std::ofstream(machine.HostPath(winPath), std::ios::binary) << text;
  }
  std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const FolderEntry& e : machine.ListFolder(folder)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are built in the order they are declared, and machine refers to what box holds, so box
  // must stay first.
  test::TempMachine box{test::PaddedSerialProfile()};
  Machine& machine = box.get();
  std::string userPath;
  const std::string_view templ = FindEmbeddedResource(kPortfolioTemplateResource).value();
};

TEST_F(InstalledPayloads, WithoutPerUserSettingsOnlyTheAllUsersCopy) {
  Write(std::string(kDataFolder) + "Settings\\portfele.db", "old data");
  // The result speaks of the per-user copy: it is false here although the all-users file is
  // replaced.
  EXPECT_FALSE(ExtractPortfolioStore(machine, kDataFolder, userPath));
  EXPECT_EQ(Read(std::string(kDataFolder) + "Settings\\portfele.db"), templ);
  EXPECT_FALSE(machine.FolderExists(userPath + "\\vantiqo\\Settings"));
  EXPECT_FALSE(machine.FolderExists(userPath + "\\vantiqo"));
}

TEST_F(InstalledPayloads, ExistingPerUserStoreIsKeptUnderATickCountName) {
  ASSERT_TRUE(machine.CreateFolder(userPath + "\\vantiqo"));
  const std::string settings = userPath + "\\vantiqo\\Settings\\";
  ASSERT_TRUE(machine.CreateFolder(settings));
  EXPECT_TRUE(ExtractPortfolioStore(machine, kDataFolder, userPath));
  EXPECT_EQ(Names(settings), std::vector<std::string>{"portfele.db"});
  Write(settings + "portfele.db", "my portfolios");

  // The kept file is named by a tick count that cannot be known beforehand, so readings on both
  // sides of the call give its range.
  const std::uint64_t before = machine.TickCount();
  EXPECT_TRUE(ExtractPortfolioStore(machine, kDataFolder, userPath));
  const std::uint64_t after = machine.TickCount();
  const auto names = Names(settings);
  ASSERT_EQ(names.size(), 2u);
  // Digits sort before letters, so the file named by the tick count comes first and portfele.db
  // second.
  EXPECT_EQ(names[1], "portfele.db");
  const std::string kept = names[0];
  ASSERT_EQ(kept.substr(kept.size() - 3), ".db");
  // Cutting off the last three characters leaves the number: 123456.db gives 123456.
  const std::uint64_t tick = std::stoull(kept.substr(0, kept.size() - 3));
  EXPECT_GE(tick, before);
  EXPECT_LE(tick, after);
  EXPECT_EQ(Read(settings + kept), "my portfolios");
  EXPECT_EQ(Read(settings + "portfele.db"), templ);
}

TEST_F(InstalledPayloads, ReadOnlyAllUsersStoreStays) {
  const std::string store = std::string(kDataFolder) + "Settings\\portfele.db";
  Write(store, "protected");
  ASSERT_TRUE(machine.SetAttributes(store, kAttrReadOnly));
  // The result is left unchecked, as this test is only about the read-only all-users file keeping
  // its content.
  ExtractPortfolioStore(machine, kDataFolder, userPath);
  EXPECT_EQ(Read(store), "protected");
}

TEST_F(InstalledPayloads, UpdaterServiceIsUnpackedIntoTheInstallationFolder) {
  if (!FindEmbeddedResource(kUpdaterServiceResource)) GTEST_SKIP() << "built without the stand-in programs";
  machine.WriteString(RegRoot::LocalMachine, kAppKey, "BRAN", "x");
  const std::string install = "C:\\Program Files\\Ostrel\\vantiqo\\";
  ASSERT_TRUE(machine.CreateFolder("C:\\Program Files\\Ostrel"));
  ASSERT_TRUE(machine.CreateFolder(install));
  EXPECT_TRUE(ExtractUpdaterService(machine, install));
  // BRAN was set to "x" above, so an empty value shows that the call cleared it. This test never
  // sets TOUR, which must read as empty too.
  EXPECT_EQ(machine.ReadString(RegRoot::LocalMachine, kAppKey, "BRAN"), "");
  EXPECT_EQ(machine.ReadString(RegRoot::LocalMachine, kAppKey, "TOUR"), "");
  EXPECT_EQ(Names(install), std::vector<std::string>{"vqSVC.exe"});
  const auto perms = std::filesystem::status(machine.HostPath(install + "vqSVC.exe")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  // A second run replaces the program (after a clean-up removed it, too).
  ASSERT_TRUE(machine.RemoveFile(install + "vqSVC.exe"));
  EXPECT_TRUE(ExtractUpdaterService(machine, install));
  EXPECT_TRUE(machine.FileExists(install + "vqSVC.exe"));
}

}  // namespace
}  // namespace vq
