/*
 * Checks the registry entries of an installation: the uninstall entry, the autostart command, the
 * settings and the file type. Two tests start from the same writes, made by WriteAll; one reads
 * them back through the machine, the other through the export of a command-line tool run on the
 * same root folder. The remaining test takes the administrator rights away and counts the beeps
 * that signal refused writes.
 */
#include "system/registry_entries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "system/folders.h"
#include "system/shortcuts.h"
#include "temp_machine.h"

namespace vq {
namespace {

constexpr const char* kFolder = "D:\\Apps\\vantiqo\\";
constexpr const char* kBackup = "C:\\ProgramData\\vantiqo\\Backup\\";

// Katalog is written under both roots with different texts, the installation folder for the
// machine and the data folder for the user, so a mix-up of the roots would show.
void WriteAll(Machine& m) {
  WriteUninstallEntry(m, kFolder, kBackup, "www.vantiqo.example");
  WriteAutostart(m, kFolder);
  WriteMachineSetting(m, "Katalog", kFolder);
  WriteMachineSetting(m, "Wersja", "74");
  WriteUserSetting(m, "Katalog", "C:\\ProgramData\\vantiqo\\");
  WriteUserSetting(m, "Tour", "");
  RejestrujRozszerzenie(m, kFolder);
}

TEST(RegistryEntries, InstallationFolderOnAnotherDrive) {
  test::TempMachine m;
  WriteAll(m.get());
  const std::string u = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo";
  std::vector<std::pair<std::string, std::string>> values;
  // The pairs keep the order in which the machine lists the values, so the comparison covers the
  // order of the writes too.
  for (const auto& v : m->Values(RegRoot::LocalMachine, u)) values.emplace_back(v.name, v.text);
  EXPECT_EQ(values,
            (std::vector<std::pair<std::string, std::string>>{
                {"DisplayName", "Vantiqo"},
                {"UninstallString", "C:\\ProgramData\\vantiqo\\Backup\\vantiqo_Install.exe UNINSTALL"},
                {"Publisher", "Ostrel"},
                {"DisplayVersion", "1.0"},
                {"URLInfoAbout", "www.vantiqo.example"},
                {"InstallLocation", "D:\\Apps\\vantiqo\\"},
                {"DisplayIcon", "D:\\Apps\\vantiqo\\Vantiqo.exe,0"}}));
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, kRunKey, "AktZelvaro"),
            "D:\\Apps\\vantiqo\\UpdGUI.exe SLEEP");
  // An empty value name stands for the default value of a key, shown as @ in an export. The
  // extension's default names the class key, and that key holds the icon and the commands; Windows
  // follows the same path when a file is opened.
  EXPECT_EQ(m->ReadString(RegRoot::ClassesRoot, ".zvi", ""), "vantiqo_Portfolio");
  EXPECT_EQ(m->ReadString(RegRoot::ClassesRoot, "vantiqo_Portfolio", ""), "vantiqo Portfolio");
  EXPECT_EQ(m->ReadString(RegRoot::ClassesRoot, "vantiqo_Portfolio\\DefaultIcon", ""),
            "D:\\Apps\\vantiqo\\Vantiqo.exe,0");
  // The shell key only groups the verbs below it. It has to exist as a key without any value of
  // its own.
  EXPECT_TRUE(m->KeyExists(RegRoot::ClassesRoot, "vantiqo_Portfolio\\shell"));
  EXPECT_TRUE(m->Values(RegRoot::ClassesRoot, "vantiqo_Portfolio\\shell").empty());
  for (const char* verb : {"open", "play"})
    EXPECT_EQ(m->ReadString(RegRoot::ClassesRoot,
                            std::string("vantiqo_Portfolio\\shell\\") + verb + "\\command", ""),
              "D:\\Apps\\vantiqo\\Vantiqo.exe %1");
  EXPECT_EQ(m->ReadString(RegRoot::CurrentUser, kAppKey, "Tour"), "");  // written empty, not deleted
  EXPECT_EQ(m->BeepCount(), 0);
}

TEST(RegistryEntries, WithoutAdministratorRightsTheMachineWritesBeep) {
  test::TempMachine m;
  // auto makes a copy, so the change reaches the machine only through SetProfile.
  auto profile = m->Profile();
  profile.admin = false;
  ASSERT_TRUE(m->SetProfile(profile));
  WriteUninstallEntry(m.get(), kFolder, kBackup, "www.vantiqo.example");
  EXPECT_EQ(m->BeepCount(), 1);  // once, the rest skipped
  // Autostart and the machine setting are refused with one beep each, which takes the count from 1
  // to 3.
  WriteAutostart(m.get(), kFolder);
  WriteMachineSetting(m.get(), "Wersja", "74");
  EXPECT_EQ(m->BeepCount(), 3);
  // This helper reports the refusal through its result and not with a beep, so the count stays at
  // 3.
  EXPECT_FALSE(RejestrujRozszerzenie(m.get(), kFolder));
  EXPECT_EQ(m->BeepCount(), 3);
  // Writes under the current user's root need no administrator rights, so this one goes through
  // without a beep.
  WriteUserSetting(m.get(), "EMAIL", "a@b.c");
  EXPECT_EQ(m->BeepCount(), 3);
  EXPECT_EQ(m->ReadString(RegRoot::CurrentUser, kAppKey, "EMAIL"), "a@b.c");
}

TEST(RegistryEntries, MachineToolExportsEveryKeyAndValue) {
  test::TempMachine m;
  WriteAll(m.get());
  FolderChoice choice;
  choice.installFolder = kFolder;
  CreateShortcut(m.get(), choice, "vantiqo.exe", "vantiqo", true);
  std::string out;
  // popen hands the line to a shell; the quotes keep a root path with spaces together as one
  // argument.
  const std::string cmd = std::string(VQ_MACHINE_TOOL) + " --root '" + m->Root().string() + "' reg export";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // pclose waits for the tool and returns its exit status, 0 for success. The pipe is read to its
  // end first, so the tool is not cut off while it still writes.
  ASSERT_EQ(pclose(p), 0);
  // Parts of the export are searched for, so further keys on the machine do not matter. The .reg
  // format doubles backslashes in value texts but not in key names, and the C++ literal doubles
  // them once more: four in a value here, two in a key. The .zvi key is also expected under
  // SOFTWARE\Classes of the machine root, where Windows keeps machine-wide classes.
  for (const char* expected : {
           "Windows Registry Editor Version 5.00\n",
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo]\n"
           "\"DisplayName\"=\"Vantiqo\"\n"
           "\"UninstallString\"=\"C:\\\\ProgramData\\\\vantiqo\\\\Backup\\\\vantiqo_Install.exe "
           "UNINSTALL\"\n",
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
           "\"AktZelvaro\"=\"D:\\\\Apps\\\\vantiqo\\\\UpdGUI.exe SLEEP\"\n",
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo]\n\"Katalog\"=\"D:"
           "\\\\Apps\\\\vantiqo\\\\\"\n\"Wersja\"=\"74\"\n",
           "[HKEY_CURRENT_USER\\Software\\Ostrel\\vantiqo]\n\"Katalog\"=\"C:"
           "\\\\ProgramData\\\\vantiqo\\\\\"\n\"Tour\"=\"\"\n",
           "[HKEY_CLASSES_ROOT\\.zvi]\n@=\"vantiqo_Portfolio\"\n",
           "[HKEY_CLASSES_ROOT\\vantiqo_Portfolio\\shell]\n\n",
           "[HKEY_CLASSES_ROOT\\vantiqo_Portfolio\\shell\\open\\command]\n@=\"D:"
           "\\\\Apps\\\\vantiqo\\\\Vantiqo.exe %1\"\n",
           "[HKEY_CLASSES_ROOT\\vantiqo_Portfolio\\shell\\play\\command]\n@=\"D:"
           "\\\\Apps\\\\vantiqo\\\\Vantiqo.exe %1\"\n",
           "[HKEY_CLASSES_ROOT\\vantiqo_Portfolio\\DefaultIcon]\n@=\"D:\\\\Apps\\\\vantiqo\\\\Vantiqo.exe,"
           "0\"\n",
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.zvi]\n",
           "\"Common Programs\"=\"C:\\\\ProgramData\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\"\n",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace vq
