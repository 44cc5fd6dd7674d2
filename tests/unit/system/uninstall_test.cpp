/*
 * Checks Deinstall and some single removal operations on a simulated machine. Install first sets
 * up a complete installation with running programs and a started service; Deinstall then runs as a
 * full removal or, with false as last argument, as the clean-up before an installation. The tests
 * look at what must be gone and at what must survive, such as the application's settings keys and
 * the running installer copy. The last two tests do without an installation: one records a bare
 * drive as installation folder, the other calls the operations directly.
 */
#include "system/uninstall.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "recording_ui.h"
#include "system/folders.h"
#include "system/registry_entries.h"
#include "system/shortcuts.h"
#include "temp_machine.h"

namespace vq {
namespace {

constexpr const char* kFolder = "C:\\Program Files\\Ostrel\\vantiqo\\";
constexpr const char* kData = "C:\\ProgramData\\vantiqo\\";
constexpr const char* kUserData = "C:\\Users\\Tester\\AppData\\Roaming\\vantiqo\\";

// An installed machine: registry entries, shortcuts, files, running programs
// and the registered updater service.
void Install(test::TempMachine& m) {
  // These have to be programs that can run, not plain files, because they are started further
  // down.
  for (const char* exe : {"vantiqo.exe", "UpdGUI.exe", "vqSVC.exe"})
    m.InstallStandin(std::string(kFolder) + exe);
  // library.dll is not among the files the removal deletes; FullRemoval expects it to stay.
  for (const char* f : {"brdata.brd", "am.ico", "Licence.txt", "library.dll"})
    m.WriteFile(std::string(kFolder) + f);
  for (const char* sub : {"Log\\run.log", "Data\\EUR1\\data.db", "Pobrane\\a.zip", "Temp\\t",
                          "Settings\\settings.db", "Settings\\portfele.db", "Backup\\old.txt"})
    m.WriteFile(std::string(kData) + sub);
  m.InstallStandin(std::string(kData) + "Backup\\vantiqo_Install.exe");
  // Windows refuses to delete a read-only file, so the removal of Data and Log has to get past
  // these attributes.
  ASSERT_TRUE(m->SetAttributes(std::string(kData) + "Data\\EUR1\\data.db", kAttrReadOnly | kAttrHidden));
  ASSERT_TRUE(m->SetAttributes(std::string(kData) + "Log\\run.log", kAttrReadOnly));
  // portfele.db exists here and in the common Settings folder. The removal must keep this one and
  // delete the other.
  for (const char* f : {"Settings\\settings.db", "Settings\\portfele.db", "kolory.dat", "Log\\x.log"})
    m.WriteFile(std::string(kUserData) + f);

  WriteMachineSetting(m.get(), "Katalog", kFolder);
  WriteMachineSetting(m.get(), "Wersja", "74");
  WriteUserSetting(m.get(), "Katalog", kData);
  WriteUninstallEntry(m.get(), kFolder, std::string(kData) + "Backup\\", "www.vantiqo.example");
  WriteAutostart(m.get(), kFolder);
  // WriteAutostart writes a different name under the machine root. This entry under the user root
  // is added by hand, so that its removal can be checked too.
  ASSERT_TRUE(m->WriteString(RegRoot::CurrentUser, kRunKey, "Aktualizator", "old"));
  ASSERT_TRUE(RejestrujRozszerzenie(m.get(), kFolder));
  FolderChoice choice;
  choice.installFolder = kFolder;
  CreateShortcut(m.get(), choice, "UpdGUI.exe", "Data Updater", false);
  CreateShortcut(m.get(), choice, "vantiqo.exe", "vantiqo", true);

  // The next command names vqSVC without a path, so the program folder has to be the current
  // directory.
  ASSERT_TRUE(m->ChangeDirectory(kFolder));
  ASSERT_TRUE(m->RunCommandLine("cmd.exe /c vqSVC /install /silent"));
  // The registration is done by another process, so the service may not be known yet when the
  // command line returns. Launching it has to wait for that.
  ASSERT_TRUE(test::Eventually([&] { return m->FindService("vQUpd_SVC").has_value(); }));
  ASSERT_TRUE(m->LaunchService("vQUpd_SVC"));
  ASSERT_TRUE(m->ShellOpen(std::string(kFolder) + "UpdGUI.exe", " SLEEP_OFF", kFolder));
  ASSERT_TRUE(m->ShellOpen(std::string(kFolder) + "vantiqo.exe", "", kFolder));
  // The removal runs from the installer copy in the Backup folder.
  ASSERT_TRUE(m->ShellOpen(std::string(kData) + "Backup\\vantiqo_Install.exe", "UNINSTALL", ""));
  // Waits until the programs are really up. If Deinstall ran earlier, a later check that a window
  // or process is gone could pass only because it had not started yet.
  ASSERT_TRUE(test::Eventually([&] {
    return m->FindWindowByClass("TZELVAROGL") && m->FindWindowByClass("TAktualizatorZV") &&
           m->FindProcess("vantiqo_Install.exe");
  }));
}

TEST(Uninstall, FullRemoval) {
  test::TempMachine m;
  Install(m);
  test::RecordingUserInterface ui;
  // With true the service is unregistered as well; with false, as in the clean-up test, it stays
  // registered but stopped.
  Deinstall(m.get(), ui, true);

  EXPECT_FALSE(m->FindService("vQUpd_SVC").has_value());
  EXPECT_FALSE(m->FindProcess("vqSVC.exe").has_value());
  EXPECT_FALSE(m->FindProcess("vantiqo.exe").has_value());
  EXPECT_FALSE(m->FindWindowByClass("TAktualizatorZV").has_value());
  // "TAktualizator" alone is not closed by the removal; UpdGUI.exe owned both and was asked to close.
  EXPECT_FALSE(m->FindProcess("UpdGUI.exe").has_value());

  EXPECT_FALSE(m->KeyExists(RegRoot::ClassesRoot, ".zvi"));
  EXPECT_FALSE(m->KeyExists(RegRoot::ClassesRoot, "vantiqo_Portfolio"));
  EXPECT_FALSE(m->KeyExists(RegRoot::LocalMachine, kUninstallKey));
  EXPECT_FALSE(m->ReadValue(RegRoot::LocalMachine, kRunKey, "AktZelvaro").has_value());
  EXPECT_FALSE(m->ReadValue(RegRoot::CurrentUser, kRunKey, "Aktualizator").has_value());
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, kAppKey, "Katalog"), kFolder);  // the application key stays
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, kAppKey, "Wersja"), "74");
  EXPECT_EQ(m->ReadString(RegRoot::CurrentUser, kAppKey, "Katalog"), kData);

  // Single files are deleted by name here, and the folder itself stays because library.dll is
  // still in it.
  for (const char* f : {"vantiqo.exe", "UpdGUI.exe", "vqSVC.exe", "brdata.brd", "am.ico", "Licence.txt"})
    EXPECT_FALSE(m->FileExists(std::string(kFolder) + f)) << f;
  EXPECT_TRUE(m->FileExists(std::string(kFolder) + "library.dll"));
  for (const char* sub : {"Log", "Data", "Pobrane", "Temp", "Settings"})
    EXPECT_FALSE(m->FolderExists(std::string(kData) + sub)) << sub;
  // The running installer copy survives, with its folder; the rest of Backup goes.
  EXPECT_TRUE(m->FileExists(std::string(kData) + "Backup\\vantiqo_Install.exe"));
  EXPECT_FALSE(m->FileExists(std::string(kData) + "Backup\\old.txt"));
  // In the user's folder Log, settings.db and kolory.dat go, but portfele.db stays although the
  // common Settings folder was deleted whole.
  EXPECT_FALSE(m->FolderExists(std::string(kUserData) + "Log"));
  EXPECT_FALSE(m->FileExists(std::string(kUserData) + "Settings\\settings.db"));
  EXPECT_FALSE(m->FileExists(std::string(kUserData) + "kolory.dat"));
  EXPECT_TRUE(m->FileExists(std::string(kUserData) + "Settings\\portfele.db"));
  EXPECT_FALSE(m->FileExists("C:\\Users\\Public\\Desktop\\vantiqo.lnk"));
  EXPECT_FALSE(m->FolderExists("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\vantiqo"));
  EXPECT_TRUE(ui.LogLines().empty());
  EXPECT_TRUE(ui.MessageIds().empty());

  // A second removal finds nothing to do.
  test::RecordingUserInterface second;
  // The application key still names the installation folder, so this run is not stopped for lack
  // of one. It has to cope with the missing service, files and keys without a single call to the
  // user interface.
  Deinstall(m.get(), second, true);
  EXPECT_TRUE(second.Calls().empty());
  EXPECT_TRUE(second.LogLines().empty());
  EXPECT_TRUE(m->FileExists(std::string(kData) + "Backup\\vantiqo_Install.exe"));
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, kAppKey, "Katalog"), kFolder);
}

TEST(Uninstall, CleanUpBeforeInstallationOnlyStopsTheService) {
  test::TempMachine m;
  Install(m);
  // A leftover updater-service process outside the service manager.
  ASSERT_TRUE(m->RunCommandLine(std::string("\"") + kFolder + "vqSVC.exe\""));
  // Install leaves four programs running: the service, UpdGUI.exe, vantiqo.exe and the installer
  // copy. The leftover makes five.
  ASSERT_TRUE(test::Eventually([&] { return m->Processes().size() >= 5; }));
  test::RecordingUserInterface ui;
  Deinstall(m.get(), ui, false);

  const auto service = m->FindService("vQUpd_SVC");
  ASSERT_TRUE(service.has_value());
  EXPECT_EQ(service->state, ServiceState::Stopped);
  // The search goes by name, so both the service's own process and the leftover must have ended.
  EXPECT_FALSE(m->FindProcess("vqSVC.exe").has_value());
  EXPECT_FALSE(m->FindProcess("vantiqo.exe").has_value());
  // Program files and the file type go in this mode too; the service is what the two modes treat
  // differently.
  EXPECT_FALSE(m->FileExists(std::string(kFolder) + "vqSVC.exe"));
  EXPECT_FALSE(m->KeyExists(RegRoot::ClassesRoot, ".zvi"));
}

TEST(Uninstall, NothingIsTouchedWithoutARecordedInstallationFolder) {
  test::TempMachine m;
  m.WriteFile(std::string(kData) + "Log\\run.log");
  // A bare drive root must not pass for an installation folder, or the removal would work on the
  // files of the drive itself.
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, kAppKey, "Katalog", "C:\\"));
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, kRunKey, "AktZelvaro", "x"));
  test::RecordingUserInterface ui;
  Deinstall(m.get(), ui, true);
  EXPECT_TRUE(m->FileExists(std::string(kData) + "Log\\run.log"));
  // The autostart value goes all the same, so its removal does not depend on the recorded folder.
  EXPECT_FALSE(m->ReadValue(RegRoot::LocalMachine, kRunKey, "AktZelvaro").has_value());
}

TEST(Uninstall, OperationsStayInsideTheMachine) {
  test::TempMachine m;
  EXPECT_FALSE(FindProcess(m.get(), "system_tests").has_value());
  // This is the id of the test process on the host. The machine must not reach it; if it did, the
  // test run would end here.
  EXPECT_FALSE(KillProcess(m.get(), static_cast<std::uint32_t>(getpid())));
  // No window has this class; the call only has to return.
  CloseWindowClass(m.get(), "NoSuchClass");

  std::filesystem::create_directories(m.Outside());
  std::ofstream(m.Outside() / "keep.txt") << "x";
  m.WriteFile("C:\\Tree\\sub\\a.txt");
  ASSERT_TRUE(m->SetAttributes("C:\\Tree\\sub\\a.txt", kAttrReadOnly | kAttrHidden | kAttrSystem));
  // The link leads from the tree to a folder beyond the machine's root. The deletion must remove
  // the link itself and not follow it, or keep.txt would be lost.
  std::filesystem::create_directory_symlink(m.Outside(), m->HostPath("C:\\Tree\\sub") / "out");
  EXPECT_TRUE(DeleteFolderTree(m.get(), "C:\\", "Tree"));
  EXPECT_FALSE(m->FolderExists("C:\\Tree"));
  EXPECT_TRUE(std::filesystem::exists(m.Outside() / "keep.txt"));

  ASSERT_TRUE(m->WriteString(RegRoot::CurrentUser, "A\\B\\C", "v", "1"));
  // A holds B, and B holds C, so the keys below have to go along with the top one.
  EXPECT_TRUE(DeleteKeyTree(m.get(), RegRoot::CurrentUser, "A"));
  EXPECT_FALSE(m->KeyExists(RegRoot::CurrentUser, "A"));
  // With the key already gone the same call returns false.
  EXPECT_FALSE(DeleteKeyTree(m.get(), RegRoot::CurrentUser, "A"));
  // No service was installed on this machine. 0 is free to mean "not found", since the Windows
  // service states start at 1 for stopped.
  EXPECT_EQ(FindServiceState(m.get(), "vantiqo Updater Service"), 0u);
}

}  // namespace
}  // namespace vq
