// vantiqo_install_cli run as a program against the stand-in service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "claimed_size_zip.h"
#include "common/text.h"
#include "platform/machine.h"
#include "standin_fixture.h"
#include "stores/archive.h"
#include "stores/sql_connection.h"
#include "temp_machine.h"

namespace vq::test {
namespace {

const char* kApp = "SOFTWARE\\Ostrel\\vantiqo";
const char* kInstall = "C:\\Program Files\\Ostrel\\vantiqo\\";
const char* kData = "C:\\ProgramData\\vantiqo\\";

struct CliResult {
  int status = -1;
  std::string output;
  std::uint64_t peakKiB = 0;  // peak resident memory of the CLI
};

// Runs the CLI on a machine, measuring its peak resident memory.
CliResult RunMeasured(const std::filesystem::path& machineRoot, const std::string& serviceHost,
                      std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(),
                   {VQ_INSTALL_CLI, "--machine", machineRoot.string(), "--service-host", serviceHost});
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliResult r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::execv(VQ_INSTALL_CLI, argv.data());
    _exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    r.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
  return r;
}

class CliEndToEnd : public ::testing::Test {
 protected:
  CliEndToEnd() : settings_(Settings::Defaults()) {
    standin::GeneratorOptions options = standin::PresetOptions("tiny");
    options.programBinary = VQ_STANDIN_PROGRAM;
    service_ = std::make_unique<standin::StandinFixture>(options, settings_);
  }

  CliResult Run(const std::string& arguments) {
    const std::string command = std::string("'") + VQ_INSTALL_CLI + "' --machine '" +
                                machine_->Root().string() + "' --service-host " + service_->ServiceHost() +
                                " " + arguments + " </dev/null 2>&1";
    CliResult r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
  }

  std::string Hklm(const std::string& name) {
    return machine_->ReadString(RegRoot::LocalMachine, kApp, name).value_or("<none>");
  }
  std::string LaunchLog() {
    std::ifstream in(machine_->LaunchLogPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempMachine machine_;
  Settings settings_;
  std::unique_ptr<standin::StandinFixture> service_;
};

TEST_F(CliEndToEnd, InstallsTwoGroupsThenInstallsAgainThenUninstalls) {
  const std::string install =
      "--email jan@example.com --accept-licence --region Europe --groups Akcje,PL_Fund_01";
  CliResult r = Run(install);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("outcome: installation successful"), std::string::npos) << r.output;

  // Folders and program files.
  for (const char* folder : {"Log", "Temp", "Data", "Backup", "Pobrane", "Settings"}) {
    EXPECT_TRUE(machine_->FolderExists(std::string(kData) + folder)) << folder;
  }
  for (const char* file : {"vantiqo.exe", "UpdGUI.exe", "vqSVC.exe", "Licencja.txt"}) {
    EXPECT_TRUE(machine_->FileExists(std::string(kInstall) + file)) << file;
  }
  // Registry values of the installation and the registration.
  EXPECT_EQ(Hklm("Katalog"), kInstall);
  EXPECT_EQ(Hklm("Wersja"), "74");
  EXPECT_NE(Hklm("MainCode"), "<none>");
  EXPECT_EQ(Hklm("EMAIL"), "jan@example.com");
  EXPECT_TRUE(machine_->KeyExists(RegRoot::LocalMachine,
                                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo"));
  EXPECT_TRUE(machine_->KeyExists(RegRoot::ClassesRoot, ".zvi"));
  // Shortcuts: desktop, Start menu program folder, quick launch.
  for (const char* link :
       {"C:\\Users\\Public\\Desktop\\vantiqo.lnk",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\vantiqo\\vantiqo.lnk",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\vantiqo\\Data Updater.lnk",
        "C:\\ProgramData\\Microsoft\\Internet Explorer\\Quick Launch\\vantiqo.lnk"}) {
    EXPECT_TRUE(machine_->FileExists(link)) << link;
  }
  // Stores and group data stores.
  EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Settings\\settings.db"));
  EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Settings\\portfele.db"));
  for (const char* group : {"Akcje", "PL_Fund_01", "Waluty"}) {
    EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Data\\" + group + "\\data.db")) << group;
  }
  EXPECT_FALSE(machine_->FolderExists(std::string(kData) + "Data\\NC"));
  // The run log and the programs the installer started.
  EXPECT_FALSE(machine_->ListFolder(std::string(kData) + "Log").empty());
  const std::string launched = LaunchLog();
  EXPECT_NE(launched.find("vqSVC /install /silent"), std::string::npos) << launched;
  EXPECT_NE(launched.find("UpdGUI.exe\t SLEEP_OFF"), std::string::npos) << launched;
  EXPECT_TRUE(Eventually([&] { return machine_->FindService("vQUpd_SVC").has_value(); }));

  // A second installation over the first.
  r = Run(install);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(machine_->FileExists(std::string(kInstall) + "vantiqo.exe"));

  // Removal: the program files and entries go, the application key stays.
  r = Run("--uninstall --yes");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(machine_->FileExists(std::string(kInstall) + "vantiqo.exe"));
  EXPECT_FALSE(machine_->FileExists(std::string(kInstall) + "UpdGUI.exe"));
  EXPECT_FALSE(machine_->FolderExists(std::string(kData) + "Data"));
  EXPECT_FALSE(machine_->KeyExists(RegRoot::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo"));
  EXPECT_FALSE(machine_->KeyExists(RegRoot::ClassesRoot, ".zvi"));
  EXPECT_TRUE(machine_->KeyExists(RegRoot::LocalMachine, kApp));
  EXPECT_FALSE(machine_->FindService("vQUpd_SVC").has_value());
  EXPECT_FALSE(machine_->FileExists("C:\\Users\\Public\\Desktop\\vantiqo.lnk"));
  // A second removal finds nothing left to do.
  EXPECT_EQ(Run("--uninstall --yes").status, 0);
}

TEST_F(CliEndToEnd, ExitStatusesNameTheOutcome) {
  struct Case {
    const char* arguments;
    int status;
    const char* outcome;
  } cases[] = {
      {"--email jan@example", 1, "the input check failed"},
      {"--email jan@example.com", 2, "licence not accepted"},
      {"--bogus", 64, "usage error"},
      {"--email jan@example.com --accept-licence --groups Nope", 64, "unknown group"},
      {"--uninstall", 0, "uninstall finished"},  // no terminal: answered "No"
  };
  for (const auto& c : cases) {
    const CliResult r = Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("outcome: ") + c.outcome), std::string::npos) << r.output;
  }
  service_->SetFaults("register refuse 1\n");
  const CliResult refused = Run("--email jan@example.com --accept-licence");
  EXPECT_EQ(refused.status, 3) << refused.output;
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Wersja", "75");
  EXPECT_EQ(Run("--email jan@example.com --accept-licence").status, 6);
}

TEST_F(CliEndToEnd, ArchivesClaimingHugeSizesFailTheirUnpackWithinNormalMemory) {
  const std::vector<std::string> install = {"--email", "jan@example.com", "--accept-licence", "--verbose"};
  const CliResult normal = RunMeasured(machine_->Root(), service_->ServiceHost(), install);
  ASSERT_EQ(normal.status, 0) << normal.output;
  ASSERT_TRUE(machine_->FileExists(std::string(kInstall) + "vantiqo.exe"));

  // A few bytes that claim 4 GB (over the bound) and 900 MiB (under it,
  // so the data is unpacked and found short).
  const std::filesystem::path programs = service_->dataDir() / "programs";
  {
    std::ofstream(programs / "vantiqo.zip", std::ios::binary | std::ios::trunc)
        << ClaimedSizeZip({{"vantiqo.exe", "#!/bin/sh\nexit 0\n", 4000000000ull, 0100755}});
    std::ofstream(programs / "UpdGUI.zip", std::ios::binary | std::ios::trunc)
        << ClaimedSizeZip({{"UpdGUI.exe", "#!/bin/sh\nexit 0\n", 900 * kMiB, 0100755}});
  }
  ASSERT_LT(std::filesystem::file_size(programs / "vantiqo.zip"), 200u);
  // The mandatory group's data archive, its first entry claiming 63 MiB (under
  // the store build's bound).
  const std::filesystem::path data = service_->dataDir() / "data" / "Waluty.zip";
  std::string firstEntry;
  {
    std::ifstream in(data, std::ios::binary);
    const std::string honest{std::istreambuf_iterator<char>(in), {}};
    const auto names = ListArchiveEntries(honest);
    ASSERT_TRUE(names && !names->empty());
    firstEntry = names->front();
    std::vector<ClaimedEntry> entries;
    for (const std::string& name : *names) {
      const std::string bytes = ReadArchiveEntry(honest, name).value_or("");
      entries.push_back({name, bytes, name == firstEntry ? 63 * kMiB : bytes.size()});
    }
    in.close();
    std::ofstream(data, std::ios::binary | std::ios::trunc) << ClaimedSizeZip(entries);
  }
  TempMachine hostileMachine;
  const CliResult hostile = RunMeasured(hostileMachine->Root(), service_->ServiceHost(), install);

  EXPECT_LT(hostile.peakKiB, normal.peakKiB + 64 * 1024) << "normal: " << normal.peakKiB << " KiB";
  // Each bad entry is named in the log, and its file is not installed.
  EXPECT_NE(
      hostile.output.find("log: Nie rozpakowałem uszkodzonej lub zbyt dużej pozycji archiwum : vantiqo.exe"),
      std::string::npos)
      << hostile.output;
  EXPECT_NE(
      hostile.output.find("log: Nie rozpakowałem uszkodzonej lub zbyt dużej pozycji archiwum : UpdGUI.exe"),
      std::string::npos)
      << hostile.output;
  EXPECT_FALSE(hostileMachine->FileExists(std::string(kInstall) + "vantiqo.exe"));
  EXPECT_FALSE(hostileMachine->FileExists(std::string(kInstall) + "UpdGUI.exe"));
  EXPECT_TRUE(hostileMachine->FileExists(std::string(kInstall) + "Licencja.txt"));
  // Their rows never end as unpacked; as for any failed program-file unpack,
  // the run goes on to its end.
  for (const char* row : {"vantiqo.zip: Finished (ok)", "UpdGUI.zip: Finished (ok)"}) {
    EXPECT_NE(normal.output.find(row), std::string::npos) << normal.output;
    EXPECT_EQ(hostile.output.find(row), std::string::npos) << hostile.output;
  }
  EXPECT_NE(hostile.output.find("Licencja.zip: Finished (ok)"), std::string::npos) << hostile.output;
  EXPECT_EQ(hostile.status, 0) << hostile.output;

  // The group store is not built from the lying archive; the run log names the entry.
  EXPECT_NE(normal.output.find("Waluty: Finished (ok)"), std::string::npos) << normal.output;
  EXPECT_NE(hostile.output.find("Waluty: Finished (failed)"), std::string::npos) << hostile.output;
  std::string runLog;
  for (const FolderEntry& e : hostileMachine->ListFolder(std::string(kData) + "Log")) {
    std::ifstream in(hostileMachine->HostPath(std::string(kData) + "Log\\" + e.name), std::ios::binary);
    runLog.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(runLog.find(
                ToAnsi("Nie rozpakowałem uszkodzonej lub zbyt dużej pozycji archiwum : " + firstEntry, 1250)),
            std::string::npos)
      << runLog;
}

// --groups all ticks the chosen region's groups; a group of another region is
// refused with the regions that hold it and each region's group count (tiny
// data set: one US, one India and four other groups besides the mandatory one).
TEST_F(CliEndToEnd, AGroupOfAnotherRegionNamesTheRegionsAndTheirCounts) {
  const CliResult r = Run("--email jan@example.com --accept-licence --region USA --groups IN_Fund_01");
  EXPECT_EQ(r.status, 64) << r.output;
  EXPECT_NE(r.output.find("no group \"IN_Fund_01\" on this page; the groups are:\n  US_Fund_01\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\"IN_Fund_01\" is a group of --region India, Other;"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("groups per region: USA 1, Europe 4, India 1, Other 6\n"), std::string::npos)
      << r.output;

  // A name no region holds gets the plain refusal.
  const CliResult unknown = Run("--email jan@example.com --accept-licence --region USA --groups Nope");
  EXPECT_EQ(unknown.status, 64) << unknown.output;
  EXPECT_EQ(unknown.output.find("groups per region"), std::string::npos) << unknown.output;
}

}  // namespace
}  // namespace vq::test
