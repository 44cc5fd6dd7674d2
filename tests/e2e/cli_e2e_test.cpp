// vantiqo_install_cli run as a program against the stand-in service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/machine.h"
#include "platform/sandbox/host_processes.h"
#include "standin_fixture.h"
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
};

class CliEndToEnd : public ::testing::Test {
 protected:
  CliEndToEnd() : settings_(Settings::Defaults()) {
    standin::GeneratorOptions options = standin::PresetOptions("tiny");
    options.programBinary = VQ_STANDIN_PROGRAM;
    service_ = std::make_unique<standin::StandinFixture>(options, settings_);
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

}  // namespace
}  // namespace vq::test
