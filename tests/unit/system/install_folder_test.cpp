/*
 * Checks how PrepareInstallFolder clears old program files from the installation folder and keeps
 * a copy of the installer in the backup folder. Files are placed on a simulated machine, the
 * function runs in normal or repair mode, and the result is read back through the host paths. The
 * source can be a path inside the machine or one on the host. CopyFileBlocks is also called alone,
 * with the target as its own source.
 */
#include "system/install_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "temp_machine.h"

namespace vq {
namespace {

constexpr const char* kFolder = "C:\\Program Files\\Ostrel\\vantiqo\\";
constexpr const char* kBackup = "C:\\ProgramData\\vantiqo\\Backup\\";
// Normal mode must delete each of these, while a repair spares vantiqo.exe. settings.dll is not
// listed and must stay in both modes.
const char* const kProgramFiles[] = {"UpdGUI.exe",   "vqSVC.exe",     "vantiqo.exe", "ssleay32.dll",
                                     "libeay32.dll", "Uninstall.exe", "Licence.txt"};

// A file that cannot be opened reads as empty text, so a missing copy shows up as a difference
// from the expected content and not as an exception.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InstallFolder, NormalAndRepairModes) {
  for (const bool repair : {false, true}) {
    test::TempMachine m;
    for (const char* f : kProgramFiles) m.WriteFile(std::string(kFolder) + f);
    m.WriteFile(std::string(kFolder) + "settings.dll");
    m.WriteFile(std::string(kBackup) + "vantiqo_Install.exe", "old copy");
    // Two whole blocks and a part of a third.
    std::string installer(2 * kCopyBlockBytes + 7000, 'I');
    // A different byte at the start of the second block makes a block that is repeated, dropped or
    // written at the wrong place show up in the comparison.
    installer[kCopyBlockBytes] = 'J';
    m.WriteFile("E:\\Downloads\\Vantiqo_Install.exe", installer);

    // Counts the calls of the callback: three blocks give 3, while a repair finds the old copy in
    // place, copies nothing and gives 0.
    int breaths = 0;
    EXPECT_TRUE(PrepareInstallFolder(m.get(), kFolder, kBackup,
                                     SourceFile::Windows("E:\\Downloads\\Vantiqo_Install.exe"), repair,
                                     [&] { ++breaths; }));
    // The window gets a turn after every block of the installer's copy.
    EXPECT_EQ(breaths, repair ? 0 : 3);
    EXPECT_EQ(ReadAll(m->HostPath(std::string(kBackup) + "vantiqo_Install.exe")),
              repair ? "old copy" : installer);
    for (const char* f : kProgramFiles)
      EXPECT_EQ(m->FileExists(std::string(kFolder) + f), repair && std::string(f) == "vantiqo.exe") << f;
    EXPECT_TRUE(m->FileExists(std::string(kFolder) + "settings.dll"));
  }
}

// A repair renews no copy, but makes the one a removal took; started from
// the copy itself it leaves it as it is.
TEST(InstallFolder, ARepairMakesTheCopyOnlyWhenItIsMissing) {
  const std::string copy = std::string(kBackup) + "vantiqo_Install.exe";
  // In the third case the source is the copy's own path in other letter case. Windows file names
  // ignore case, so both spellings mean the file that is already there.
  struct Case {
    const char* before;  // the copy's content before, nullptr for none
    const char* source;
    const char* after;
  } cases[] = {
      {nullptr, "E:\\Downloads\\Vantiqo_Install.exe", "new installer"},
      {"old copy", "E:\\Downloads\\Vantiqo_Install.exe", "old copy"},
      {"the copy", "C:\\ProgramData\\vantiqo\\BACKUP\\vantiqo_install.exe", "the copy"},
  };
  for (const auto& c : cases) {
    test::TempMachine m;
    ASSERT_TRUE(m->CreateFolder("C:\\ProgramData\\vantiqo"));
    ASSERT_TRUE(m->CreateFolder(kBackup));
    m.WriteFile("E:\\Downloads\\Vantiqo_Install.exe", "new installer");
    // For nullptr the backup folder stays empty, as after a removal.
    if (c.before != nullptr) m.WriteFile(copy, c.before);
    EXPECT_TRUE(PrepareInstallFolder(m.get(), kFolder, kBackup, SourceFile::Windows(c.source), true))
        << c.source;
    EXPECT_EQ(ReadAll(m->HostPath(copy)), c.after) << c.source;
  }
}

TEST(InstallFolder, CopiesFromAHostPathAndRaisesWithoutBackupFolder) {
  test::TempMachine m;
  // Only the parent is made at first. With the backup folder missing the copy has nowhere to go,
  // and the call must raise instead of returning false.
  ASSERT_TRUE(m->CreateFolder("C:\\ProgramData\\vantiqo"));
  EXPECT_THROW(PrepareInstallFolder(m.get(), kFolder, kBackup, SourceFile::Host(VQ_STANDIN_PROGRAM), false),
               FileCopyError);
  ASSERT_TRUE(m->CreateFolder(kBackup));
  ASSERT_TRUE(m->CreateFolder("C:\\Program Files\\Ostrel"));
  ASSERT_TRUE(m->CreateFolder(kFolder));
  EXPECT_TRUE(PrepareInstallFolder(m.get(), kFolder, kBackup, SourceFile::Host(VQ_STANDIN_PROGRAM), false));
  EXPECT_EQ(ReadAll(m->HostPath(std::string(kBackup) + "vantiqo_Install.exe")), ReadAll(VQ_STANDIN_PROGRAM));
  // The copy of a program can be started as the program was.
  const auto perms =
      std::filesystem::status(m->HostPath(std::string(kBackup) + "vantiqo_Install.exe")).permissions();
  // A copy that carried over only the bytes would lack the execute bit and fail here.
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST(InstallFolder, ACopyOntoItselfKeepsTheFile) {
  test::TempMachine m;
  m.WriteFile(std::string(kBackup) + "vantiqo_Install.exe", "me");
  // Source and target differ in letter case but name one file. Opening the target for writing
  // would empty it before it was read, so the text "me" would be lost.
  CopyFileBlocks(m.get(), SourceFile::Windows(std::string(kBackup) + "VANTIQO_INSTALL.EXE"),
                 std::string(kBackup) + "vantiqo_Install.exe");
  EXPECT_EQ(ReadAll(m->HostPath(std::string(kBackup) + "vantiqo_Install.exe")), "me");
}

}  // namespace
}  // namespace vq
