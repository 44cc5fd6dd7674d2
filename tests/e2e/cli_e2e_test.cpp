// vantiqo_install_cli run as a program against the stand-in service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "archive/archive.h"
#include "child_run.h"
#include "claimed_size_zip.h"
#include "common/code_page.h"
#include "platform/machine.h"
#include "platform/sandbox/host_processes.h"
#include "stores/sql_connection.h"
#include "temp_machine.h"
#include "tiny_standin.h"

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
  Started started = Spawn(std::move(arguments));
  CliResult r;
  if (started.pid < 0) return r;
  ReadLines(started.out, r.output);
  const ChildRun run = Reap(started);
  r.status = run.status;
  r.peakKiB = run.peakKiB;
  return r;
}

class CliEndToEnd : public ::testing::Test {
 protected:
  CliEndToEnd() : settings_(Settings::Defaults()), service_(StartTinyStandin(settings_)) {}
  // Ends a CLI a test started and left running or stopped, e.g. after a failed assertion.
  ~CliEndToEnd() override {
    for (const pid_t pid : started_) {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }

  CliResult Run(const std::string& arguments) { return RunOn(machine_.get(), arguments); }
  CliResult RunOn(SandboxMachine& machine, const std::string& arguments) {
    const std::string command = std::string("'") + VQ_INSTALL_CLI + "' --machine '" +
                                machine.Root().string() + "' --service-host " + service_->ServiceHost() +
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
  std::vector<pid_t> started_;  // CLIs started without waiting for them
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
  // the run goes on to its end, which names what it lacks.
  for (const char* row : {"vantiqo.zip: Finished (ok)", "UpdGUI.zip: Finished (ok)"}) {
    EXPECT_NE(normal.output.find(row), std::string::npos) << normal.output;
    EXPECT_EQ(hostile.output.find(row), std::string::npos) << hostile.output;
  }
  EXPECT_NE(hostile.output.find("Licencja.zip: Finished (ok)"), std::string::npos) << hostile.output;
  EXPECT_EQ(hostile.status, 8) << hostile.output;
  for (const char* line : {"failed program file: vantiqo.exe", "failed program file: UpdGUI.exe",
                           "failed group: Waluty", "outcome: installed, but some files or groups failed"}) {
    EXPECT_NE(hostile.output.find(line), std::string::npos) << line << "\n" << hostile.output;
  }
  EXPECT_EQ(hostile.output.find("failed program file: Licencja.txt"), std::string::npos) << hostile.output;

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

// A user whose name has Polish letters: the registration upload from the
// user's temporary folder, the per-user store and an installation folder in
// the profile all live under non-ASCII paths.
TEST_F(CliEndToEnd, InstallsUnderAUserProfileWithPolishLetters) {
  sandbox::MachineProfile profile = FixedProfile();
  profile.userName = "Zażółć";
  TempMachine machine(profile);
  const std::string home = "C:\\Users\\Zażółć\\";
  const std::string installFolder = home + "Mój vantiqo\\";
  ASSERT_EQ(machine->TempPath(), home + "AppData\\Local\\Temp\\");
  // The per-user store is refreshed where an earlier installation left its folder.
  const std::string userSettings = home + "AppData\\Roaming\\vantiqo\\Settings\\";
  ASSERT_TRUE(machine->CreateFolder(home + "AppData\\Roaming\\vantiqo"));
  ASSERT_TRUE(machine->CreateFolder(userSettings));

  CliResult r = RunOn(machine.get(),
                      "--verbose --email jan@example.com --accept-licence --region Europe --groups Akcje "
                      "--install-dir '" +
                          installFolder + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("outcome: installation successful"), std::string::npos) << r.output;
  EXPECT_EQ(machine->ReadString(RegRoot::LocalMachine, kApp, "Katalog").value_or("<none>"), installFolder);
  for (const char* file : {"vantiqo.exe", "UpdGUI.exe", "vqSVC.exe", "Licencja.txt"}) {
    EXPECT_TRUE(machine->FileExists(installFolder + file)) << file << "\n" << r.output;
  }
  const std::string userStore = userSettings + "portfele.db";
  ASSERT_TRUE(machine->FileExists(userStore));
  SqlOpenOptions plain;
  plain.readOnly = true;
  SqlConnection store = SqlConnection::Open(machine->HostPath(userStore), plain);
  SqlStatement tables(store, "SELECT count(*) FROM sqlite_master");
  ASSERT_TRUE(tables.Step());
  EXPECT_GT(tables.ColumnInt(0), 0);

  r = RunOn(machine.get(), "--uninstall --yes");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(machine->FileExists(installFolder + "vantiqo.exe"));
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

// Every file and folder under `dir` (links and the machine's own registry
// files left out) with its size and modification time.
std::map<std::string, std::string> TreeState(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    const std::string name = it->path().lexically_relative(dir).string();
    out[name] = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":" +
                std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

// Links planted in the machine folder before an installation; every one
// leads out of the root.
struct PlantedLinks {
  const char* name;
  std::function<void(TempMachine&)> plant;
};

TEST_F(CliEndToEnd, AnInstallationWritesNothingThroughLinksOutOfTheMachine) {
  namespace fs = std::filesystem;
  const PlantedLinks sets[] = {
      {"dangling links: absolute, relative climbing out, a chain",
       [](TempMachine& m) {
         const fs::path data = m->Root() / "drive_c/ProgramData/vantiqo";
         fs::create_directories(data);
         fs::create_symlink(m.Outside() / "pwned-waluty.txt", data / "waluty.txt");
         fs::create_directories(data / "Szablony");
         // Szablony -> vantiqo -> ProgramData -> drive_c -> root -> outside
         fs::create_symlink("../../../../../outside/pwned-raport.htm", data / "Szablony" / "raport.htm");
         fs::create_symlink("hop", data / "Licencja.zip");
         fs::create_symlink(m.Outside() / "pwned.zip", data / "hop");
         const fs::path install = m->Root() / "drive_c/Program Files/Ostrel/vantiqo/Szablony";
         fs::create_directories(install);
         fs::create_symlink(m.Outside() / "pwned-install-raport.htm", install / "raport.htm");
       }},
      {"an existing file outside, a folder outside as a middle component",
       [](TempMachine& m) {
         const fs::path data = m->Root() / "drive_c/ProgramData/vantiqo";
         fs::create_directories(data / "Settings");
         std::ofstream(m.Outside() / "host.txt") << "host file";
         fs::create_symlink(m.Outside() / "host.txt", data / "waluty.txt");
         fs::create_directories(m.Outside() / "templates");
         fs::create_directory_symlink(m.Outside() / "templates", data / "Szablony");
         fs::create_symlink("../../../../outside/pwned.zip", data / "Licencja.zip");
       }},
      {"a settings store's companion",
       [](TempMachine& m) {
         const fs::path settings = m->Root() / "drive_c/ProgramData/vantiqo/Settings";
         fs::create_directories(settings);
         fs::create_symlink(m.Outside() / "pwned-journal", settings / "settings.db-journal");
       }},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    TempMachine machine;
    fs::create_directories(machine.Outside());
    set.plant(machine);
    const auto before = TreeState(machine.Outside());

    const CliResult r = RunOn(
        machine.get(), "--email jan@example.com --accept-licence --region Europe --groups Akcje,PL_Fund_01");

    // The refused paths are ordinary failures of their steps, never a crash.
    EXPECT_GE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("outcome: "), std::string::npos) << r.output;
    EXPECT_EQ(TreeState(machine.Outside()), before) << r.output;
  }
}

// A folder or file the run cannot use ends the run with its own reason on
// the terminal, never with a misleading one.
TEST_F(CliEndToEnd, AnUnusableFolderEndsTheRunWithItsReason) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(TempMachine&)> plant;
    int status;
    std::vector<std::string> lines;
  };
  const auto linkOut = [](const char* folder) {
    return [folder](TempMachine& m) {
      const fs::path data = m->Root() / "drive_c/ProgramData/vantiqo";
      fs::create_directories(data);
      fs::create_directory_symlink(m.Outside(), data / folder);
    };
  };
  const std::string refused = "path refused by the sandbox machine: C:\\ProgramData\\vantiqo\\";
  const Case cases[] = {
      {"the backup folder linked out: the installer's copy cannot be kept",
       linkOut("Backup"),
       5,
       {"error: " + refused + "Backup\\vantiqo_Install.exe\n", "outcome: the run stopped (exit 5)\n"}},
      {"the settings folder linked out: no store, so no catalogue",
       linkOut("Settings"),
       4,
       {"error: " + refused + "Settings\\settings.db\nC:\\ProgramData\\vantiqo\\Settings\\settings.db\n",
        "outcome: installation was unsuccessful (exit 4)\n"}},
      // No program file can be written there: the groups still come.
      {"the installation folder linked out",
       [](TempMachine& m) {
         const fs::path programs = m->Root() / "drive_c/Program Files/Ostrel";
         fs::create_directories(programs);
         fs::create_directory_symlink(m.Outside(), programs / "vantiqo");
       },
       8,
       {"PL_Fund_01: Finished (ok)\n", "failed program file: vantiqo.exe\n",
        "outcome: installed, but some files or groups failed (exit 8)\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachine machine;
    fs::create_directories(machine.Outside());
    c.plant(machine);

    const CliResult r = RunOn(
        machine.get(), "--email jan@example.com --accept-licence --region Europe --groups Akcje,PL_Fund_01");

    EXPECT_EQ(r.status, c.status) << r.output;
    for (const auto& line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    EXPECT_EQ(r.output.find("unknown group"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(machine.Outside())) << r.output;
  }
}

// Starts the CLI without waiting for it; its output goes to `log`.
pid_t StartCli(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  std::vector<std::string> args{VQ_INSTALL_CLI};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether process `pid` holds a flock on `file` (as /proc/locks lists it).
bool HoldsFileLock(pid_t pid, const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, owner, device;
    fields >> number >> kind >> mode >> access >> owner >> device;
    if (kind != "FLOCK" || owner != std::to_string(pid)) continue;
    const auto colon = device.rfind(':');
    if (colon != std::string::npos && device.substr(colon + 1) == std::to_string(st.st_ino)) return true;
  }
  return false;
}

constexpr const char* kAnotherInstallation =
    "Another Vantiqo installation is running. Please wait until it has finished.";

TEST_F(CliEndToEnd, ASecondInstallerInEveryModeEndsWithoutWritingWhileAnotherRuns) {
  // The guard is held by another installer (here, this test process).
  SandboxMachine holder(machine_->Root());
  ASSERT_TRUE(holder.ClaimSingleInstance());
  const auto before = TreeState(machine_->Root());
  for (const char* mode : {"--email jan@example.com --accept-licence --groups all", "--repair",
                           "--uninstall --yes", "--service"}) {
    const CliResult r = Run(mode);
    EXPECT_EQ(r.status, 7) << mode << "\n" << r.output;
    EXPECT_NE(r.output.find(kAnotherInstallation), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("outcome: another installation is running"), std::string::npos) << r.output;
  }
  EXPECT_EQ(TreeState(machine_->Root()), before);
  EXPECT_TRUE(service_->RecordLines().empty());
}

TEST_F(CliEndToEnd, TheFirstInstallerKeepsTheMachineAndAKilledOneLeavesNoGuard) {
  // The first installer is slowed on its registration, then held stopped
  // while it keeps the guard.
  service_->SetFaults("register delay * 5000\n");
  const std::filesystem::path log = machine_.Outside().parent_path() / "first.log";
  const pid_t first = StartCli({"--machine", machine_->Root().string(), "--service-host",
                                service_->ServiceHost(), "--email", "jan@example.com", "--accept-licence"},
                               log);
  started_.push_back(first);
  ASSERT_GT(first, 0);
  const auto guard = machine_->Root() / "installer.lock";
  ASSERT_TRUE(Eventually([&] { return HoldsFileLock(first, guard); }));
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  ASSERT_TRUE(Eventually([&] { return sandbox::ProcessStopped(first); }));
  ASSERT_TRUE(HoldsFileLock(first, guard)) << "the first installer ended before it was stopped";

  // Anything started after it ends at once: another installer, or this process's claim.
  const CliResult second = Run("--email jan@example.com --accept-licence");
  EXPECT_EQ(second.status, 7) << second.output;
  EXPECT_NE(second.output.find(kAnotherInstallation), std::string::npos) << second.output;
  EXPECT_FALSE(SandboxMachine(machine_->Root()).ClaimSingleInstance());

  // Killed, the first installer leaves no guard behind.
  kill(first, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFSIGNALED(status));
  service_->SetFaults("");
  const CliResult next = Run("--email jan@example.com --accept-licence --region Europe --groups Akcje");
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find("outcome: installation successful"), std::string::npos) << next.output;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A repair over release 69 or older starts with a removal, which deletes the
// installer's copy in the Backup folder when the repair runs from elsewhere:
// the repair makes the copy again, and the uninstall entry's command still works.
TEST_F(CliEndToEnd, ARepairOverRelease69FromElsewhereLeavesTheUninstallEntryWorking) {
  CliResult r = Run("--email jan@example.com --accept-licence --region Europe --groups PL_Fund_01");
  ASSERT_EQ(r.status, 0) << r.output;
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Wersja", "69");
  r = Run("--repair --groups PL_Fund_01");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("outcome: installation successful"), std::string::npos) << r.output;
  const std::string copy = std::string(kData) + "Backup\\vantiqo_Install.exe";
  ASSERT_TRUE(machine_->FileExists(copy));
  EXPECT_EQ(FileBytes(machine_->HostPath(copy)), FileBytes(VQ_INSTALL_CLI));

  const auto command = machine_->ReadString(
      RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo",
      "UninstallString");
  ASSERT_TRUE(command.has_value());
  const std::vector<std::string> words = SplitCommandLine(*command);
  ASSERT_EQ(words.size(), 2u) << *command;
  EXPECT_EQ(words[1], "UNINSTALL");
  // The entry's command as Windows would run it; "--yes" answers the question.
  Started removal = Spawn(
      {machine_->HostPath(words[0]).string(), words[1], "--yes", "--machine", machine_->Root().string()});
  ASSERT_GT(removal.pid, 0);
  std::string output;
  ReadLines(removal.out, output);
  EXPECT_EQ(Reap(removal).status, 0) << output;
  EXPECT_NE(output.find("outcome: uninstall finished"), std::string::npos) << output;
  EXPECT_FALSE(machine_->KeyExists(RegRoot::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantiqo"));
  EXPECT_FALSE(machine_->FileExists(std::string(kInstall) + "vantiqo.exe"));
  EXPECT_FALSE(machine_->FolderExists(std::string(kData) + "Data"));
}

}  // namespace
}  // namespace vq::test
