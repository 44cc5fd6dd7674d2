/*
 * Checks on a simulated Windows machine how the folders of an installation are created and how
 * folder paths and settings are read from it. The functions under test get the machine and a
 * recording user interface; the tests then compare returned paths, the folders that exist and the
 * log lines collected.
 */
#include "system/folders.h"

#include <gtest/gtest.h>

#include "recording_ui.h"
#include "temp_machine.h"

namespace vq {
namespace {

TEST(Folders, CreatesTheTreeOnANewMachineWithItsLogLines) {
  test::TempMachine m;
  test::RecordingUserInterface ui;
  FolderChoice choice;
  choice.installFolder = "D:\\Apps\\vantiqo\\";
  // The parents are made first, because the installation folder cannot be created below a missing
  // one, as the next test shows.
  ASSERT_TRUE(m->CreateFolder("D:\\"));
  ASSERT_TRUE(m->CreateFolder("D:\\Apps"));
  const InstallFolders f = CreateFolders(m.get(), ui, choice);
  EXPECT_EQ(f.company, "C:\\Program Files\\Ostrel\\");
  EXPECT_EQ(f.data, "C:\\ProgramData\\vantiqo\\");
  EXPECT_EQ(f.backup, "C:\\ProgramData\\vantiqo\\Backup\\");
  EXPECT_TRUE(ui.LogLines().empty());
  for (const char* folder : {"C:\\Program Files\\Ostrel", "D:\\Apps\\vantiqo",
                             "C:\\ProgramData\\vantiqo\\Log", "C:\\ProgramData\\vantiqo\\Backup",
                             "C:\\ProgramData\\vantiqo\\Settings", "C:\\ProgramData\\vantiqo\\Temp",
                             "C:\\ProgramData\\vantiqo\\Data", "C:\\ProgramData\\vantiqo\\Pobrane"})
    EXPECT_TRUE(m->FolderExists(folder)) << folder;

  // Again over the surviving installation and data folders.
  m->DeleteTree("C:\\ProgramData\\vantiqo\\Temp");
  test::RecordingUserInterface again;
  CreateFolders(m.get(), again, choice);
  // The lines say in Polish that the folder already exists. Temp is absent because it was just
  // made again; the company folder and Log are still there too, but add no line.
  EXPECT_EQ(again.LogLines(), (std::vector<std::string>{
                                  "Katalog już istnieje : D:\\Apps\\vantiqo\\",
                                  "Katalog już istnieje : C:\\ProgramData\\vantiqo\\",
                                  "Katalog już istnieje : C:\\ProgramData\\vantiqo\\Backup\\",
                                  "Katalog już istnieje : C:\\ProgramData\\vantiqo\\Settings\\",
                                  "Katalog już istnieje : C:\\ProgramData\\vantiqo\\Data\\",
                                  "Katalog już istnieje : C:\\ProgramData\\vantiqo\\Pobrane\\",
                              }));
  EXPECT_TRUE(m->FolderExists("C:\\ProgramData\\vantiqo\\Temp"));
}

TEST(Folders, MissingParentIsLoggedAndCompanyFolderFailureRaises) {
  test::TempMachine m;
  test::RecordingUserInterface ui;
  FolderChoice choice;
  choice.installFolder = "D:\\No\\Such\\vantiqo\\";
  CreateFolders(m.get(), ui, choice);
  ASSERT_FALSE(ui.LogLines().empty());
  EXPECT_EQ(ui.LogLines()[0], "Nie utworzyłem ! - D:\\No\\Such\\vantiqo\\");

  // Moves the program files folder to a path that does not exist, so the company folder below it
  // cannot be made. That raises, unlike the installation folder above.
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                             "ProgramFilesDir", "Q:\\Missing\\Programs"));
  EXPECT_EQ(GetProgramFilesDir(m.get()), "Q:\\Missing\\Programs");
  EXPECT_THROW(CreateFolders(m.get(), ui, choice), SystemIoError);
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                             "ProgramFilesDir", ""));
  // The value just written is not returned; the reader falls back to the usual folder.
  EXPECT_EQ(GetProgramFilesDir(m.get()), "C:\\Program Files");
}

TEST(Folders, SettingReadersGiveEmptyTextForMissingValues) {
  test::TempMachine m;
  test::RecordingUserInterface ui;
  EXPECT_EQ(ReadMachineSetting(m.get(), ui, kAppKey, "Wersja"), "");
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, kAppKey, "Wersja", "74"));
  // Key and value names are found without regard to case, as in the Windows registry.
  EXPECT_EQ(ReadMachineSetting(m.get(), ui, "software\\ostrel\\vantiqo", "wersja"), "74");
  // The value was written under the machine root only, so the user root still has none.
  EXPECT_EQ(ReadUserSetting(m.get(), ui, kAppKey, "Wersja"), "");
  EXPECT_EQ(GetUserPath(m.get(), ui), "C:\\Users\\Tester\\AppData\\Roaming");
  EXPECT_EQ(GetAllUserPath(m.get(), ui), "C:\\ProgramData");
  EXPECT_TRUE(ui.LogLines().empty());
}

}  // namespace
}  // namespace vq
