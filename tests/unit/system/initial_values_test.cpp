/*
 * Checks the registry values and shortcut files that WriteInitialValues leaves on a simulated
 * machine. Input builds one set of installation answers in which only the proxy and repair flags
 * vary. The tests write it to a new machine for each pair of flags, write it a second time over
 * older values, and look for the shortcuts.
 */
#include "system/initial_values.h"

#include <gtest/gtest.h>

#include "system/folders.h"
#include "system/registry_entries.h"
#include "temp_machine.h"

namespace vq {
namespace {

class InitialValues : public ::testing::Test {
 protected:
  // Host and port are filled in even when proxy is false, so a run without PA and PP shows that
  // the flag decides and not a missing host.
  InitialValuesInput Input(bool proxy, bool repair) {
    InitialValuesInput in;
    in.account.email = "jan@example.com";
    in.account.phone = "123";
    in.proxy.useProxy = proxy;
    in.proxy.host = "proxy.local";
    in.proxy.portText = "3128";
    in.folders.installFolder = "D:\\Apps\\vantiqo\\";
    in.dataFolder = "C:\\ProgramData\\vantiqo\\";
    in.backupFolder = "C:\\ProgramData\\vantiqo\\Backup\\";
    in.webAddress = "www.example.test";
    in.repairMode = repair;
    return in;
  }
  test::TempMachine box{test::PaddedSerialProfile()};
  // Refers to the machine inside box, so box must be declared first: members are initialised in
  // the order of their declaration.
  Machine& machine = box.get();
};

TEST_F(InitialValues, FreshMachineGetsEveryValueInOrder) {
  struct Case {
    bool proxy, repair;
    std::vector<std::string> user, local;
  };
  // Values are compared as name=text in the order the machine lists them, so a changed order of
  // writes fails just as a wrong text does.
  const std::vector<std::string> userAll = {"Tour=",
                                            "EMAIL=jan@example.com",
                                            "PUNU=123",
                                            "DataAktualizacji=Brak",
                                            "Katalog=C:\\ProgramData\\vantiqo\\",
                                            "JednostkiDo=2002-01-01",
                                            "Wysylka=0"};
  // Cuts the list after Katalog: a repair does not write JednostkiDo and Wysylka, the last two of
  // the seven.
  const std::vector<std::string> userRepair(userAll.begin(), userAll.begin() + 5);
  const std::vector<std::string> localProxy = {
      "Katalog=D:\\Apps\\vantiqo\\", "Profile=1",   "Wersja=74", "PE=1", "PA=proxy.local", "PP=3128",
      "Przypomnij=2001-01-01",       "Relase=8_2_0"};
  // Without a proxy PE is 0, and PA and PP are not written at all, which leaves six values of the
  // eight.
  const std::vector<std::string> localPlain = {
      "Katalog=D:\\Apps\\vantiqo\\", "Profile=1",   "Wersja=74", "PE=0",
      "Przypomnij=2001-01-01",       "Relase=8_2_0"};
  // The machine values depend on the proxy flag alone and the user values on the repair flag
  // alone; the four cases cover each pairing.
  const Case cases[] = {{true, false, userAll, localProxy},
                        {false, false, userAll, localPlain},
                        {true, true, userRepair, localProxy},
                        {false, true, userRepair, localPlain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.proxy ? "proxy" : "no proxy") + (c.repair ? ", repair" : ""));
    // Values left by the case before would show up in the lists, so each case gets its own machine
    // and the one in the fixture stays unused here.
    test::TempMachine fresh(test::PaddedSerialProfile());
    Machine& m = fresh.get();
    WriteInitialValues(m, Input(c.proxy, c.repair));
    std::vector<std::string> user, local;
    for (const RegValue& v : m.Values(RegRoot::CurrentUser, kAppKey)) user.push_back(v.name + "=" + v.text);
    for (const RegValue& v : m.Values(RegRoot::LocalMachine, kAppKey)) local.push_back(v.name + "=" + v.text);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(local, c.local);
    // Expected whatever the flags are. The autostart command points into the installation folder,
    // the uninstall command to the installer copy in the backup folder.
    EXPECT_EQ(m.ReadString(RegRoot::LocalMachine, kRunKey, "AktZelvaro"),
              "D:\\Apps\\vantiqo\\UpdGUI.exe SLEEP");
    EXPECT_EQ(m.ReadString(RegRoot::LocalMachine, kUninstallKey, "UninstallString"),
              "C:\\ProgramData\\vantiqo\\Backup\\vantiqo_Install.exe UNINSTALL");
  }
}

TEST_F(InitialValues, ProxyClearedKeepsTheOldProxyAndOtherValues) {
  WriteInitialValues(machine, Input(true, false));
  // Not among the values expected from WriteInitialValues; it shows that a second run does not
  // clear the key first.
  machine.WriteString(RegRoot::LocalMachine, kAppKey, "MainCode", "XYZ");
  InitialValuesInput again = Input(false, false);
  // A changed address proves that the second run did write, so the old values found below are not
  // just the result of a run that did nothing.
  again.account.email = "new@example.com";
  WriteInitialValues(machine, again);
  EXPECT_EQ(machine.ReadString(RegRoot::LocalMachine, kAppKey, "PE"), "0");
  // Input carries the same host and port in both runs, so these two lines show that the values are
  // not deleted. That they are not written again follows from the lists without proxy in the test
  // above.
  EXPECT_EQ(machine.ReadString(RegRoot::LocalMachine, kAppKey, "PA"), "proxy.local");
  EXPECT_EQ(machine.ReadString(RegRoot::LocalMachine, kAppKey, "PP"), "3128");
  EXPECT_EQ(machine.ReadString(RegRoot::LocalMachine, kAppKey, "MainCode"), "XYZ");
  EXPECT_EQ(machine.ReadString(RegRoot::CurrentUser, kAppKey, "EMAIL"), "new@example.com");
}

TEST_F(InitialValues, ShortcutsAreCreated) {
  WriteInitialValues(machine, Input(false, false));
  const std::string shellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // The places are read from the machine's own Shell Folders key, so the test follows its profile;
  // value() throws if the entry is missing.
  const std::string programs =
      machine.ReadString(RegRoot::LocalMachine, shellFolders, "Common Programs").value() + "\\vantiqo\\";
  const std::string desktop =
      machine.ReadString(RegRoot::LocalMachine, shellFolders, "Common Desktop").value();
  EXPECT_TRUE(machine.FileExists(programs + "Data Updater.lnk"));
  EXPECT_TRUE(machine.FileExists(programs + "vantiqo.lnk"));
  EXPECT_TRUE(machine.FileExists(desktop + "\\vantiqo.lnk"));
  // The updater gets its link in the programs folder only, the application on the desktop as well.
  EXPECT_FALSE(machine.FileExists(desktop + "\\Data Updater.lnk"));
}

}  // namespace
}  // namespace vq
