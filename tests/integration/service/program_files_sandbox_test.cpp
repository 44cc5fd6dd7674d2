// Program files whose archives carry the Linux stand-in program: they are
// started, and the sandbox machine's launch log tells which.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "crypto/digest.h"
#include "platform/machine.h"
#include "program_files_fixture.h"
#include "service/program_files.h"

namespace vq::test {
namespace {

std::string LaunchLog(ScratchMachine& machine) {
  std::ifstream in(machine->LaunchLogPath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ProgramFiles, ListThenFetchThenRestoreFromTheKeptArchives) {
  ASSERT_TRUE(FetchFileList(Context(), Store()));
  EXPECT_EQ(Query("SELECT count(*) FROM FileVer"), "6\n");
  EXPECT_EQ(Query("SELECT ZIP, Wersja FROM FileVer WHERE Nazwa = 'update.exe'"), "update.zip|1\n");

  std::vector<std::string> plan;
  EXPECT_TRUE(SyncProgramFiles(Context(), Store(), folders_, false, plan));
  EXPECT_EQ(plan, (std::vector<std::string>{"vantiqo.zip", "UpdGUI.zip", "Licencja.zip", "dane.zip",
                                            "dane.zip", "update.zip"}));
  EXPECT_TRUE(Requests("file").empty());  // listing downloads nothing

  for (const auto& name : plan) ui_.AppendDownloadRow(name, name, "waiting...");
  std::vector<std::string> unused;
  EXPECT_TRUE(SyncProgramFiles(Context(), Store(), folders_, true, unused));
  const std::string install = folders_.installFolder, data = folders_.dataFolder;
  for (const std::string& f : {install + "vantiqo.exe", install + "UpdGUI.exe", install + "Licencja.txt",
                               install + "update.exe", data + "waluty.txt", data + "Szablony\\raport.htm"}) {
    EXPECT_TRUE(Exists(f)) << f;
  }
  EXPECT_FALSE(Exists(data + "vantiqo.zip"));  // working copies are gone
  const auto keptVantiqo = Query("SELECT Wersja FROM FileVer WHERE Nazwa = 'vantiqo.exe'");
  EXPECT_TRUE(Exists(folders_.DownloadFolder() + keptVantiqo.substr(0, keptVantiqo.size() - 1)));
  EXPECT_EQ(Query("SELECT Plik FROM Pobrane ORDER BY Plik"),
            "Licencja.zip\nUpdGUI.zip\ndane.zip\nupdate.zip\nvantiqo.zip\n");
  // Every archive's first row ends with the tick; the second "dane.zip" row is
  // never needed, since the first download brought both of its files.
  const auto rows = ui_.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i != 4) {
      EXPECT_EQ(rows[i].picture, 1) << rows[i].caption;
    }
  }
  const auto calls = ui_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "started:vantiqo.zip:Decompressing..."), calls.end());
  // The "1" archive's program was started once its file matched the list.
  EXPECT_NE(LaunchLog(machine_).find("install.exe"), std::string::npos);
  // Stand-in programs unpack with their executable bit.
  EXPECT_EQ(std::filesystem::status(machine_->HostPath(install + "vantiqo.exe")).permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);

  // A second run over a lost file restores it from the kept archive, without the network.
  const std::size_t downloads = Requests("file").size();
  machine_->RemoveFile(install + "vantiqo.exe");
  plan.clear();
  EXPECT_TRUE(SyncProgramFiles(Context(), Store(), folders_, false, plan));
  EXPECT_TRUE(Exists(install + "vantiqo.exe"));
  EXPECT_EQ(std::count(plan.begin(), plan.end(), "vantiqo.zip"), 0);
  EXPECT_EQ(Requests("file").size(), downloads);
}

TEST_F(ProgramFiles, AnUpdaterWhoseFileDoesNotMatchItsDigestIsNotStarted) {
  // The list publishes a digest that the archive's update.exe does not have.
  WriteDataFile("files.txt", "update.exe;00000000000000000000000000000000;update.zip;1;\n");
  ASSERT_TRUE(FetchFileList(Context(), Store()));
  std::vector<std::string> plan;
  EXPECT_FALSE(SyncProgramFiles(Context(), Store(), folders_, true, plan));
  EXPECT_TRUE(Exists(folders_.installFolder + "update.exe"));
  EXPECT_EQ(LaunchLog(machine_).find("install.exe"), std::string::npos);
  const auto log = ui_.LogLines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("Nie uruchamiam install.exe", 0) == 0;
  }));
}

}  // namespace
}  // namespace vq::test
