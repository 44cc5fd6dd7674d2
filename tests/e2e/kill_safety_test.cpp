// An unattended installation killed (SIGKILL) during the catalogue merge,
// during registry writes and during a group's download leaves the registry
// and the settings store sound, and the installation run again completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "eventually.h"
#include "standin_fixture.h"
#include "stores/sql_connection.h"
#include "temp_folder.h"
#include "temp_machine.h"

namespace vq::test {
namespace {

const char* kSettingsStore = "C:\\ProgramData\\vantiqo\\Settings\\settings.db";
constexpr int kPlainGroups = 1500;  // a catalogue whose merge outlasts a full output pipe

// The last complete run-log line (a kill may cut the line being written).
std::string LastLogLine(const std::string& output) {
  std::istringstream in(output.substr(0, output.rfind('\n') + 1));
  std::string line, last;
  while (std::getline(in, line))
    if (line.rfind("log: ", 0) == 0) last = line;
  return last;
}

SqlConnection OpenExisting(const std::filesystem::path& file) {
  SqlOpenOptions options;
  options.create = false;
  return SqlConnection::Open(file, options);
}

std::string IntegrityCheck(const std::filesystem::path& file) {
  SqlConnection store = OpenExisting(file);
  SqlStatement check(store, "PRAGMA integrity_check");
  std::string out;
  while (check.Step()) out += check.ColumnText(0) + "\n";
  return out;
}

// The run log's text as far as it is written (one file per run).
std::string RunLogText(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind("Install_", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return {};
}

// The message of the last complete run-log line holding `text`, or "".
std::string LastLogMessageWith(const std::string& runLog, const std::string& text) {
  std::istringstream in(runLog);
  std::string line, found;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '\r' || line.find(text) == std::string::npos) continue;
    line.pop_back();
    found = line.substr(line.find_first_not_of('\t', line.find('\t')));
  }
  return found;
}

bool StraceAvailable() { return std::system("strace -V >/dev/null 2>&1") == 0; }

class KillSafety : public ::testing::Test {
 protected:
  KillSafety() : settings_(Settings::Defaults()) {
    standin::GeneratorOptions options = standin::PresetOptions("tiny");
    options.plainGroups = kPlainGroups;
    options.instrumentsPerGroup = 1;
    options.programBinary = VQ_STANDIN_PROGRAM;
    service_ = std::make_unique<standin::StandinFixture>(options, settings_);
  }
  ~KillSafety() override {
    if (started_.pid > 0 && ::waitpid(started_.pid, nullptr, WNOHANG) == 0) {
      ::kill(started_.pid, SIGKILL);
      ::waitpid(started_.pid, nullptr, 0);
    }
    if (started_.out >= 0) ::close(started_.out);
    (*machine_)->EndAllProcesses();
  }

  // Each case starts from a machine without an installation.
  void FreshMachine() {
    (*machine_)->EndAllProcesses();
    machine_ = std::make_unique<TempMachine>();
  }
  SandboxMachine& Machine() { return machine_->get(); }

  std::vector<std::string> Cli(std::vector<std::string> prefix = {}) {
    for (const char* a : {VQ_INSTALL_CLI, "--machine", "", "--service-host", "", "--email", "jan@example.com",
                          "--accept-licence", "--region", "Europe", "--groups", "none", "--verbose"})
      prefix.emplace_back(a);
    const std::size_t at = prefix.size() - 11;
    prefix[at] = Machine().Root().string();
    prefix[at + 2] = service_->ServiceHost();
    return prefix;
  }

  // Both stores pass the engine's own check, and a new run completes.
  void ExpectSoundAndRerunCompletes() {
    Machine().EndAllProcesses();  // what the killed run started
    EXPECT_EQ(IntegrityCheck(Machine().Root() / "registry.db"), "ok\n");
    const auto settings = Machine().HostPath(kSettingsStore);
    if (std::filesystem::exists(settings)) {
      EXPECT_EQ(IntegrityCheck(settings), "ok\n");
    }
    started_ = Spawn(Cli());
    std::string output;
    ReadLines(started_.out, output);
    EXPECT_EQ(Reap(started_).status, 0) << output;
    EXPECT_EQ(IntegrityCheck(settings), "ok\n");
    SqlConnection store = OpenExisting(settings);
    SqlStatement count(store, "SELECT count(*) FROM LstGrp");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt(0), kPlainGroups + 6);
  }

  std::unique_ptr<TempMachine> machine_ = std::make_unique<TempMachine>();
  Settings settings_;
  std::unique_ptr<standin::StandinFixture> service_;
  Started started_;
};

// The kill lands while rows are merged: the output pipe holds far fewer
// lines than the merge still has to write, so the merge cannot have ended.
TEST_F(KillSafety, KilledDuringTheCatalogueMerge) {
  for (const int row : {2, 400}) {
    SCOPED_TRACE(row);
    FreshMachine();
    char name[32];
    std::snprintf(name, sizeof name, "log: Przerabiam : PL_Fund_%02d", row);
    started_ = Spawn(Cli());
    std::string output;
    ASSERT_TRUE(ReadLines(started_.out, output, name)) << output;
    ::kill(started_.pid, SIGKILL);
    ReadLines(started_.out, output);
    ASSERT_EQ(Reap(started_).endSignal, SIGKILL);
    const std::string last = LastLogLine(output);
    EXPECT_TRUE(last.rfind("log: Przerabiam : ", 0) == 0 || last.rfind("log: Nowa Inwestycja : ", 0) == 0 ||
                last == "log: Po petli")
        << "the kill did not land in the merge: " << last;
    ExpectSoundAndRerunCompletes();
  }
}

// The kill lands while a group's data archive is on its way, after the
// group's index rows were written: none of the group's rows may stay, since
// its data store was never built.
TEST_F(KillSafety, KilledDuringAGroupsDownload) {
  service_->SetFaults("data delay 1 5000\n");
  started_ = Spawn(Cli());
  std::string output;
  ASSERT_TRUE(ReadLines(started_.out, output, "log: Thread Start")) << output;
  const auto logFolder = Machine().HostPath("C:\\ProgramData\\vantiqo\\Log");
  const std::string downloading = "<P>Pobierz Wszystkie Dane NEW : full";
  ASSERT_TRUE(Eventually([&] { return RunLogText(logFolder).find(downloading) != std::string::npos; },
                         std::chrono::seconds(60)))
      << RunLogText(logFolder);
  ::kill(started_.pid, SIGKILL);
  ReadLines(started_.out, output);
  ASSERT_EQ(Reap(started_).endSignal, SIGKILL);

  const std::string runLog = RunLogText(logFolder);
  ASSERT_EQ(runLog.substr(runLog.rfind('\t') + 1), downloading + "\r\n")
      << "the kill did not land in the download";
  ASSERT_NE(LastLogMessageWith(runLog, "PobierzIdxFull - Dopisa"), "") << "no index rows were written";
  const std::string checked = "* * * * * * * * Sprawdzam * * * * * * * * ";
  const std::string group = LastLogMessageWith(runLog, checked).substr(checked.size());
  ASSERT_FALSE(group.empty());
  {
    SqlConnection store = OpenExisting(Machine().HostPath(kSettingsStore));
    for (const char* query : {"SELECT count(*) FROM Indeks WHERE GRP = ?",
                              "SELECT count(*) FROM Pobrane WHERE Plik = ? || 'full'",
                              "SELECT count(*) FROM LstGrp WHERE Name = ? AND NP = '0'"}) {
      SqlStatement count(store, query);
      count.BindText(1, group);
      ASSERT_TRUE(count.Step());
      EXPECT_EQ(count.ColumnInt(0), 0) << query << " for " << group;
    }
  }
  ExpectSoundAndRerunCompletes();
}

// The kill lands on the n-th write to the registry's log file, in the middle
// of the run of registry writes that follows the registration (strace
// delivers it at that very call).
TEST_F(KillSafety, KilledDuringRegistryWrites) {
  if (!StraceAvailable()) GTEST_SKIP() << "strace is not installed";
  TempFolder traces("vq-kill-trace");
  for (const int call : {1, 20, 100}) {
    SCOPED_TRACE(call);
    FreshMachine();
    const std::string wal = (Machine().Root() / "registry.db-wal").string();
    const std::filesystem::path trace = traces.path() / ("trace-" + std::to_string(call));
    started_ = Spawn(Cli({"strace", "-f", "-y", "-o", trace.string(), "-P", wal, "-e", "trace=pwrite64", "-e",
                          "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(call)}));
    std::string output;
    ReadLines(started_.out, output);
    Reap(started_);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // The last traced call is the write the kill interrupted: it never returned.
    const std::string killed = "+++ killed by SIGKILL +++";
    const std::size_t end = text.str().find(killed);
    ASSERT_NE(end, std::string::npos) << text.str();
    const std::size_t lineStart = text.str().rfind(" pwrite64(", end);
    ASSERT_NE(lineStart, std::string::npos) << text.str();
    const std::string interrupted = text.str().substr(lineStart, end - lineStart);
    EXPECT_NE(interrupted.find("registry.db-wal>"), std::string::npos) << interrupted;
    EXPECT_NE(interrupted.find(" = ?"), std::string::npos) << interrupted;
    // The run of writes after the registration: its values and the initial values.
    EXPECT_EQ(LastLogLine(output), "log: wyslij 0");
    EXPECT_EQ(output.find("outcome:"), std::string::npos) << "the run ended before the kill: " << output;
    ExpectSoundAndRerunCompletes();
  }
}

}  // namespace
}  // namespace vq::test
