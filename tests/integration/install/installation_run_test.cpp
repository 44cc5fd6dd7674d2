#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "eventually.h"
#include "install/controls.h"
#include "install/wizard.h"
#include "platform/machine.h"
#include "record_number.h"
#include "recording_ui.h"
#include "recording_view.h"
#include "stores/registration_store.h"
#include "stores/sql_connection.h"
#include "system/registry_entries.h"
#include "temp_machine.h"
#include "tiny_standin.h"
#include "watched_machine.h"

namespace vq::test {
namespace {

const char* kApp = "SOFTWARE\\Ostrel\\vantiqo";
const char* kInstall = "C:\\Program Files\\Ostrel\\vantiqo\\";
const char* kData = "C:\\ProgramData\\vantiqo\\";

class InstallationRun : public ::testing::Test {
 protected:
  InstallationRun() : settings_(Settings::Defaults()), service_(StartTinyStandin(settings_)) {}
  ~InstallationRun() override {
    if (wizard_) {
      SetProgramClosing(true);
      wizard_->WaitForDownloader();
      wizard_.reset();
    }
    SetProgramClosing(false);
  }

  Wizard& Make(std::vector<std::string> args = {}) {
    wizard_ = std::make_unique<Wizard>(*machine_, settings_, view_, std::move(args));
    wizard_->SetInstallerPath(VQ_STANDIN_PROGRAM);
    return *wizard_;
  }

  // Start-up, the e-mail typed twice and "install >>>" on the express path.
  Wizard& ToGroupPage() {
    // A European user: "EUR" and "Europe" by default.
    machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", "zł");
    Wizard& w = Make();
    EXPECT_EQ(w.FormCreate(), StartOutcome::Wizard);
    w.TextEdited("edtMail", "jan@example.com");
    w.TextEdited("edtPassword", "jan@example.com");
    w.InstallButonClick();
    return w;
  }

  void Tick(Wizard& w, const std::string& name) {
    for (std::size_t i = 0; i < w.Form().groups.size(); ++i) {
      if (w.Form().groups[i].caption == name) {
        w.GroupRowSelected(static_cast<int>(i));
        w.ListaInwestycjiClick();
        return;
      }
    }
    ADD_FAILURE() << "no group " << name;
  }

  std::vector<std::string> GroupNames(const Wizard& w) {
    std::vector<std::string> names;
    for (const auto& row : w.Form().groups) names.push_back(row.caption);
    return names;
  }

  std::string Query(const std::string& sql) {
    SqlConnection store =
        SqlConnection::Open(machine_->HostPath(std::string(kData) + "Settings\\settings.db"));
    SqlStatement s(store, sql);
    std::string out;
    while (s.Step()) {
      for (int i = 0; i < s.ColumnCount(); ++i) out += (i ? "|" : "") + s.ColumnText(i);
      out += "\n";
    }
    return out;
  }

  std::string LaunchLog() {
    std::ifstream in(machine_->LaunchLogPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string Hklm(const std::string& name) {
    return machine_->ReadString(RegRoot::LocalMachine, kApp, name).value_or("<none>");
  }

  ClosingFlagGuard closing_;
  TempMachine machine_;
  Settings settings_;
  std::unique_ptr<standin::StandinFixture> service_;
  RecordingView view_;
  std::unique_ptr<Wizard> wizard_;
};

// A view whose pending-events call presses "Cancel" once `when` holds.
class CancellingView : public RecordingView {
 public:
  bool ProcessPendingEvents() override {
    if (wizard != nullptr && !cancelled && when()) {
      cancelled = true;
      wizard->ExitButtonClick();
    }
    return RecordingView::ProcessPendingEvents();
  }
  Wizard* wizard = nullptr;
  std::function<bool()> when;
  bool cancelled = false;
};

// True when a signal waits, undelivered, for the process (it is stopped).
bool SignalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("ShdPnd:", 0) != 0) continue;
    return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U;
  }
  return false;
}

// "Cancel" while step 2 waits for a hung updater service to stop: the window
// keeps answering during the wait, and the run ends when the wait does,
// before the windows of step 3 are closed and before the earlier
// installation is removed or anything is registered.
TEST_F(InstallationRun, CancelWhileWaitingForTheServiceEndsTheRunAtTheNextStep) {
  const std::string svc = std::string(kInstall) + "vqSVC.exe";
  const std::string program = std::string(kInstall) + "vantiqo.exe";
  std::filesystem::create_directories(machine_->HostPath(svc).parent_path());
  for (const std::string& file : {svc, program})
    std::filesystem::copy_file(VQ_STANDIN_PROGRAM, machine_->HostPath(file));
  ASSERT_TRUE(machine_->RegisterService("vQUpd_SVC", "vantiqo Updater Service", "\"" + svc + "\""));
  ASSERT_TRUE(machine_->LaunchService("vQUpd_SVC"));
  ASSERT_TRUE(machine_->ShellOpen(program, "", ""));
  ASSERT_TRUE(Eventually([&] { return machine_->FindWindowByClass("TZELVAROGL").has_value(); }));
  const auto service = machine_->FindProcess("vqSVC.exe");
  ASSERT_TRUE(service);
  const auto servicePid = static_cast<pid_t>(service->pid);
  ASSERT_EQ(::kill(servicePid, SIGSTOP), 0);  // a hung service: the stop request goes unanswered
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Katalog", kInstall);

  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", "zł");
  CancellingView view;
  Wizard w(*machine_, settings_, view, {});
  w.SetInstallerPath(VQ_STANDIN_PROGRAM);
  view.wizard = &w;
  view.when = [servicePid] { return SignalPending(servicePid, SIGTERM); };
  ASSERT_EQ(w.FormCreate(), StartOutcome::Wizard);
  w.TextEdited("edtMail", "jan@example.com");
  w.TextEdited("edtPassword", "jan@example.com");
  w.InstallButonClick();

  EXPECT_TRUE(view.cancelled) << "no pending events ran while the service was stopping";
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(w.Outcome(), InstallOutcome::Stopped);
  EXPECT_TRUE(machine_->FindWindowByClass("TZELVAROGL").has_value()) << "step 3 ran after the Cancel";
  EXPECT_TRUE(machine_->FileExists(program)) << "the earlier installation was removed after the Cancel";
  EXPECT_FALSE(machine_->FolderExists(std::string(kData) + "Log"));
  EXPECT_EQ(Hklm("MainCode"), "<none>");
}

// Holds the first machine call `call` whose argument ends with `argEnd`
// until `release` holds (at most 10 s), once armed. A call made on the test's
// own thread, the run's UI thread, is not held (nothing could release it) but
// noted.
struct StepHold {
  std::string call, argEnd;
  std::function<bool()> release;
  std::thread::id uiThread = std::this_thread::get_id();
  std::atomic<bool> held{false}, onUiThread{false}, armed{true};

  void operator()(std::string_view name, std::string_view arg) {
    if (!armed || name != call || arg.size() < argEnd.size() ||
        arg.substr(arg.size() - argEnd.size()) != argEnd)
      return;
    if (held.exchange(true)) return;
    if (std::this_thread::get_id() == uiThread) {
      onUiThread = true;
      return;
    }
    for (int i = 0; i < 2000 && !release(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

// A step of the run that works on a helper thread, and how to tell that it
// ended and that the step after it began. A step of the second half is held
// only once "next >>>" has left the group page.
struct HeldStep {
  const char* name;
  const char* call;
  const char* argEnd;
  std::function<bool(SandboxMachine&, const Wizard&)> stepDone, nextBegan;
  bool secondHalf = false;
};

void PrintTo(const HeldStep& step, std::ostream* out) { *out << step.name; }

class CancelDuringAStep : public InstallationRun, public ::testing::WithParamInterface<HeldStep> {};

// "Cancel" while a step of the run works on the machine or a store:
// the window answers meanwhile, the step ends as it would have, and the run
// ends before the next step; no two threads use the machine at once.
TEST_P(CancelDuringAStep, EndsTheRunAfterTheStep) {
  const HeldStep& step = GetParam();
  // An earlier installation, which the run removes before installing.
  const std::string program = std::string(kInstall) + "vantiqo.exe";
  std::filesystem::create_directories(machine_->HostPath(program).parent_path());
  std::filesystem::copy_file(VQ_STANDIN_PROGRAM, machine_->HostPath(program));
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Katalog", kInstall);
  machine_->WriteString(RegRoot::CurrentUser, kRunKey, "AktZelvaro", program);
  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", "zł");

  WatchedMachine watched(*machine_);
  StepHold hold{step.call, step.argEnd, [] { return ProgramClosing(); }};
  hold.armed = !step.secondHalf;
  watched.before = [&hold](std::string_view call, std::string_view arg) { hold(call, arg); };
  CancellingView view;
  Wizard w(watched, settings_, view, {});
  w.SetInstallerPath(VQ_STANDIN_PROGRAM);
  view.wizard = &w;
  view.when = [&hold] { return hold.held && !hold.onUiThread; };
  ASSERT_EQ(w.FormCreate(), StartOutcome::Wizard);
  w.TextEdited("edtMail", "jan@example.com");
  w.TextEdited("edtPassword", "jan@example.com");
  w.InstallButonClick();
  if (step.secondHalf) {
    ASSERT_TRUE(w.Control("Dalej3").visible) << "the group page did not come";
    hold.armed = true;
    w.Dalej3Click();
  }

  ASSERT_TRUE(hold.held) << "the run never reached the step";
  EXPECT_FALSE(hold.onUiThread) << "the step worked on the UI thread";
  EXPECT_TRUE(view.cancelled) << "no pending events ran during the step";
  EXPECT_FALSE(watched.Overlapped()) << "two threads used the machine at once";
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(w.Outcome(), InstallOutcome::Stopped);
  EXPECT_TRUE(step.stepDone(*machine_, w)) << "the step did not end as it would have";
  EXPECT_FALSE(step.nextBegan(*machine_, w)) << "the run went on after the Cancel";
}

int DownloadRowPicture(const Wizard& w, const std::string& caption) {
  for (const auto& row : w.Form().downloads)
    if (row.caption == caption) return row.picture;
  return -1;
}

bool OnScreen(const Wizard& w, const std::string& line) {
  for (const auto& shown : w.LogLines())
    if (shown == line) return true;
  return false;
}

INSTANTIATE_TEST_SUITE_P(
    ThreadedSteps, CancelDuringAStep,
    ::testing::Values(
        HeldStep{"RemovingTheEarlierInstallation", "DeleteKey", ".zvi",
                 [](SandboxMachine& m, const Wizard&) {
                   return !m.FileExists(std::string(kInstall) + "vantiqo.exe") &&
                          !m.ReadString(RegRoot::CurrentUser, kRunKey, "AktZelvaro");
                 },
                 [](SandboxMachine& m, const Wizard&) { return m.FolderExists(std::string(kData) + "Log"); }},
        HeldStep{"WritingTheRegistrationStore", "HostPath", "reg.db",
                 [](SandboxMachine& m, const Wizard&) { return m.FileExists(RegistrationStorePath(m)); },
                 [](SandboxMachine& m, const Wizard&) {
                   return m.ReadString(RegRoot::LocalMachine, kApp, "MainCode").has_value();
                 }},
        HeldStep{
            "OpeningTheSettingsStore", "HostPath", "settings.db",
            [](SandboxMachine&, const Wizard& w) { return OnScreen(w, "Sprawdzilem tabele podstawowe"); },
            [](SandboxMachine& m, const Wizard& w) {
              return !w.Form().groups.empty() || w.Control("Dalej3").visible ||
                     m.FileExists(std::string(kInstall) + "UpdGUI.exe");
            }},
        HeldStep{"WritingThePayloads", "GetAttributes", "portfele.db",
                 [](SandboxMachine& m, const Wizard&) {
                   return m.FileExists(std::string(kData) + "Settings\\portfele.db") &&
                          m.FileExists(std::string(kInstall) + "vqSVC.exe");
                 },
                 [](SandboxMachine& m, const Wizard&) {
                   return m.ReadString(RegRoot::CurrentUser, kRunKey, "AktZelvaro").has_value();
                 }},
        HeldStep{"CheckingTheProgramFiles", "FileExists", "waluty.txt",
                 [](SandboxMachine& m, const Wizard&) {
                   SqlConnection store =
                       SqlConnection::Open(m.HostPath(std::string(kData) + "Settings\\settings.db"));
                   SqlStatement files(store, "SELECT count(*) FROM FileVer WHERE Nazwa = 'waluty.txt'");
                   return files.Step() && files.ColumnInt(0) == 1;
                 },
                 [](SandboxMachine&, const Wizard& w) {
                   return !w.Form().groups.empty() || w.Control("Dalej3").visible;
                 }},
        // Held as the first archive's working copy goes, once unpacked.
        HeldStep{"FetchingTheProgramFiles", "RemoveFile", "vantiqo.zip",
                 [](SandboxMachine& m, const Wizard& w) {
                   SqlConnection store =
                       SqlConnection::Open(m.HostPath(std::string(kData) + "Settings\\settings.db"));
                   SqlStatement kept(store, "SELECT count(*) FROM Pobrane WHERE Plik = 'vantiqo.zip'");
                   return m.FileExists(std::string(kInstall) + "vantiqo.exe") &&
                          !m.FileExists(std::string(kData) + "vantiqo.zip") && kept.Step() &&
                          kept.ColumnInt(0) == 1 && DownloadRowPicture(w, "vantiqo.zip") == kRowTick;
                 },
                 [](SandboxMachine& m, const Wizard& w) {
                   return OnScreen(w, "Thread Start") || m.FileExists(std::string(kInstall) + "UpdGUI.exe");
                 },
                 true}),
    [](const ::testing::TestParamInfo<HeldStep>& info) { return std::string(info.param.name); });

// A view that presses the finish page's "close" whenever `when` holds.
class ClosingFinishView : public RecordingView {
 public:
  bool ProcessPendingEvents() override {
    if (wizard != nullptr && when()) {
      ++clicks;
      wizard->Dalej4Click();
    }
    return RecordingView::ProcessPendingEvents();
  }
  Wizard* wizard = nullptr;
  std::function<bool()> when;
  std::atomic<int> clicks{0};
};

// The finish page starts the updater, and its "close" the program, while the
// window answers. A "close" pressed during the updater's start is answered
// once it has started, as a click waiting in the queue was; one pressed again
// while the program starts does not start it twice.
TEST_F(InstallationRun, CloseWhileTheFinishPageStartsProgramsComesAfterThem) {
  machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", "zł");
  WatchedMachine watched(*machine_);
  ClosingFinishView view;
  StepHold updater{"ShellOpen", "UpdGUI.exe", [&view] { return view.clicks >= 1; }};
  StepHold program{"ShellOpen", "vantiqo.exe", [&view] { return view.clicks >= 2; }};
  updater.uiThread = {};  // the finish page runs on the downloader's thread here
  program.uiThread = {};
  watched.before = [&](std::string_view call, std::string_view arg) {
    updater(call, arg);
    program(call, arg);
  };
  Wizard w(watched, settings_, view, {});
  w.SetInstallerPath(VQ_STANDIN_PROGRAM);
  view.wizard = &w;
  view.when = [&] { return (view.clicks == 0 && updater.held) || (view.clicks == 1 && program.held); };
  ASSERT_EQ(w.FormCreate(), StartOutcome::Wizard);
  w.TextEdited("edtMail", "jan@example.com");
  w.TextEdited("edtPassword", "jan@example.com");
  w.InstallButonClick();
  ASSERT_TRUE(w.Control("Dalej3").visible);
  w.Dalej3Click();
  w.WaitForDownloader();

  ASSERT_TRUE(updater.held);
  EXPECT_EQ(view.clicks, 2) << "no pending events ran while the finish page started programs";
  EXPECT_FALSE(watched.Overlapped()) << "two threads used the machine at once";
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(w.Outcome(), InstallOutcome::Success);
  const std::string launched = LaunchLog();
  const auto updaterLine = launched.find("UpdGUI.exe\t SLEEP_OFF");
  const auto programLine = launched.find("vantiqo.exe\t");
  ASSERT_NE(updaterLine, std::string::npos) << launched;
  ASSERT_NE(programLine, std::string::npos) << "the close did not start the program: " << launched;
  EXPECT_LT(updaterLine, programLine);
  EXPECT_EQ(launched.find("vantiqo.exe\t", programLine + 1), std::string::npos)
      << "started twice: " << launched;
}

TEST_F(InstallationRun, ExpressPathReachesTheGroupPageInOneCall) {
  Wizard& w = ToGroupPage();
  EXPECT_EQ(view_.licenceShown, 1);
  EXPECT_TRUE(w.Control("Dalej3").visible);
  EXPECT_EQ(w.Control("Dalej3").left, kNextLeft);
  EXPECT_EQ(w.Control("Dalej3").top, kNextTop);
  EXPECT_FALSE(w.Control("Dalej2").visible);
  EXPECT_TRUE(w.Control("ListaInwestycji").visible);
  EXPECT_EQ(w.Control("ListaInwestycji").top, 71);
  EXPECT_EQ(w.Control("rgRegion").left, 95);
  EXPECT_EQ(w.Control("rgRegion").top, 219);
  EXPECT_EQ(w.Control("SuggestBtn").left, 445);
  EXPECT_EQ(w.Control("lbl1").text, "Installation successful!");
  EXPECT_EQ(w.Outcome(), InstallOutcome::Running);  // the group page waits
  // Europe: neither "(US)" nor "(India)", and never a mandatory group.
  EXPECT_EQ(GroupNames(w), (std::vector<std::string>{"Akcje", "PL_Fund_01", "Indexy_GPW", "NC"}));
  EXPECT_EQ(view_.lists["ListaInwestycji"].size(), 4u);
  // One download row per planned archive.
  ASSERT_EQ(w.Form().downloads.size(), 6u);
  EXPECT_EQ(w.Form().downloads[0].caption, "vantiqo.zip");
  EXPECT_EQ(w.Form().downloads[0].subItems[1], "waiting...");
  // The folder tree, the registration values and the stores are in place.
  EXPECT_TRUE(machine_->FolderExists(std::string(kData) + "Log"));
  EXPECT_NE(Hklm("MainCode"), "<none>");
  EXPECT_EQ(Hklm("BC"), "EUR");
  EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Settings\\portfele.db"));
  EXPECT_TRUE(machine_->FileExists(std::string(kInstall) + "vqSVC.exe"));
}

TEST_F(InstallationRun, RegionsFilterTheGroupList) {
  Wizard& w = ToGroupPage();
  Tick(w, "Akcje");
  w.rgRegionClick(0);
  EXPECT_EQ(GroupNames(w), (std::vector<std::string>{"US_Fund_01"}));
  w.rgRegionClick(2);
  EXPECT_EQ(GroupNames(w), (std::vector<std::string>{"IN_Fund_01"}));
  w.rgRegionClick(3);
  EXPECT_EQ(GroupNames(w).size(), 6u);
  w.rgRegionClick(1);
  for (const auto& row : w.Form().groups) EXPECT_EQ(row.picture, 0) << row.caption;  // ticks discarded
  w.Zaznaczwszystko1Click();
  for (const auto& row : w.Form().groups) EXPECT_EQ(row.picture, 1);
  w.Odznaczwszystko1Click();
  for (const auto& row : w.Form().groups) EXPECT_EQ(row.picture, 0);
}

TEST_F(InstallationRun, DownloadEndsOnTheFinishPageWithTheChosenGroups) {
  Wizard& w = ToGroupPage();
  Tick(w, "Akcje");
  Tick(w, "PL_Fund_01");
  Tick(w, "NC");
  Tick(w, "NC");  // ticked and unticked again
  w.Dalej3Click();
  w.WaitForDownloader();
  ASSERT_TRUE(w.Form().FinishReached);
  EXPECT_EQ(w.Control("lbl1").top, 98);
  EXPECT_EQ(w.Control("lblRun").top, 242);
  EXPECT_TRUE(w.Control("Dalej4").visible);
  EXPECT_FALSE(w.Control("ExitButton").visible);
  EXPECT_FALSE(w.Control("Pobieram").visible);

  EXPECT_EQ(Query("SELECT Name, WL, NP, NZ FROM LstGrp WHERE Name IN ('Akcje', 'PL_Fund_01', 'NC', 'Waluty') "
                  "ORDER BY Name"),
            "Akcje|1|0|0\nNC|0|0|0\nPL_Fund_01|1|0|0\nWaluty|1|0|0\n");
  // Each chosen group has its data store and statistics; the program files arrived.
  for (const char* group : {"Akcje", "PL_Fund_01", "Waluty"}) {
    EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Data\\" + group + "\\data.db")) << group;
  }
  EXPECT_FALSE(machine_->FolderExists(std::string(kData) + "Data\\NC"));
  EXPECT_NE(Query("SELECT count(*) FROM Indeks WHERE GRP = 'Akcje' AND R7 <> ''"), "0\n");
  EXPECT_TRUE(machine_->FileExists(std::string(kInstall) + "vantiqo.exe"));
  for (const auto& row : w.Form().downloads) {
    if (row.caption == "Akcje" || row.caption == "PL_Fund_01" || row.caption == "Waluty") {
      EXPECT_EQ(row.picture, 1) << row.caption;
    }
  }
  // The finish page started the updater service installation and the data updater.
  const std::string launched = LaunchLog();
  EXPECT_NE(launched.find("vqSVC /install /silent"), std::string::npos) << launched;
  EXPECT_NE(launched.find("UpdGUI.exe\t SLEEP_OFF"), std::string::npos) << launched;
  EXPECT_EQ(launched.find("vantiqo.exe\t"), std::string::npos);
  w.Dalej4Click();
  EXPECT_NE(LaunchLog().find("vantiqo.exe\t"), std::string::npos);
  EXPECT_TRUE(view_.closed);
  // The run log of the download was written.
  bool runLog = false;
  for (const auto& e : machine_->ListFolder(std::string(kData) + "Log")) {
    runLog = runLog || e.name.rfind("Install_", 0) == 0;
  }
  EXPECT_TRUE(runLog);
}

// An earlier installation's proxy ("PE" = "1") gives way to Windows' own
// setting, here in its per-protocol form: its HTTP entry carries every request
// of the run, the downloader's too. The stand-in answers proxy-form requests,
// so it plays the proxy; the service's own name resolves nowhere.
TEST_F(InstallationRun, TheHttpEntryOfAPerProtocolWindowsProxyCarriesTheRun) {
  const std::string port = std::to_string(service_->port());
  settings_.serviceHost = "vantiqo-service.invalid";
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PE", "1");
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PA", "old-proxy.invalid");
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PP", "9");
  const char* internet = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  machine_->WriteInteger(RegRoot::CurrentUser, internet, "ProxyEnable", 1);
  machine_->WriteString(RegRoot::CurrentUser, internet, "ProxyServer",
                        "socks=127.0.0.1:9; https=127.0.0.1:9; HTTP=127.0.0.1:" + port);
  Wizard& w = ToGroupPage();
  EXPECT_TRUE(w.Form().proxy.useProxy);
  EXPECT_EQ(w.Form().proxy.host, "127.0.0.1");
  EXPECT_EQ(w.Form().proxy.portText, port);
  ASSERT_EQ(w.Outcome(), InstallOutcome::Running);
  Tick(w, "PL_Fund_01");
  w.Dalej3Click();
  w.WaitForDownloader();
  ASSERT_TRUE(w.Form().FinishReached);
  w.Dalej4Click();
  EXPECT_EQ(w.Outcome(), InstallOutcome::Success);
  EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Data\\PL_Fund_01\\data.db"));
  EXPECT_EQ(Hklm("PA"), "127.0.0.1");
  EXPECT_EQ(Hklm("PP"), port);
  const auto lines = service_->RecordLines();
  bool dataArchive = false;
  for (const auto& line : lines) {
    EXPECT_NE(line.find(R"("path":"http://vantiqo-service.invalid/Mody/VQ/)"), std::string::npos) << line;
    dataArchive = dataArchive || line.find("get_zip_dane_pro.php") != std::string::npos;
  }
  EXPECT_TRUE(dataArchive);
}

// Each thread keeps its connection for its next request: the wizard's
// requests after the registration ride the registration's connection, the
// downloader's their own. The two threads never share one.
TEST_F(InstallationRun, EachThreadKeepsItsConnectionForItsRequests) {
  Wizard& w = ToGroupPage();
  Tick(w, "PL_Fund_01");
  w.Dalej3Click();
  w.WaitForDownloader();
  ASSERT_TRUE(w.Form().FinishReached);
  const auto lines = service_->RecordLines();
  std::set<long long> wizard, downloader;
  for (const std::string& line : lines) {
    const long long connection = RecordNumber(line, "connection");
    ASSERT_GT(connection, 0) << line;
    const bool ofDownloader = line.find(R"("endpoint":"index")") != std::string::npos ||
                              line.find(R"("endpoint":"datelist")") != std::string::npos ||
                              line.find(R"("endpoint":"data")") != std::string::npos;
    (ofDownloader ? downloader : wizard).insert(connection);
  }
  ASSERT_GE(lines.size(), 10u);
  EXPECT_NE(lines.front().find(R"("endpoint":"register")"), std::string::npos);
  EXPECT_EQ(RecordNumber(lines.front(), "connection_request"), 1);
  for (long long connection : downloader) EXPECT_EQ(wizard.count(connection), 0u) << connection;
  // The program files, fetched on a helper thread after the group page, ride
  // the connection of the wizard's requests before it.
  long long catalogue = 0;
  int programFiles = 0;
  for (const std::string& line : lines) {
    if (line.find(R"("endpoint":"catalogue")") != std::string::npos)
      catalogue = RecordNumber(line, "connection");
    if (line.find(R"("endpoint":"file")") == std::string::npos) continue;
    ++programFiles;
    EXPECT_EQ(RecordNumber(line, "connection"), catalogue) << line;
  }
  EXPECT_GT(programFiles, 0);
  // One connection a thread, or a few more had the service closed an idle one.
  EXPECT_LE((wizard.size() + downloader.size()) * 3, lines.size());
}

TEST_F(InstallationRun, CloseWithoutStartOptionStartsNothing) {
  Wizard& w = ToGroupPage();
  w.Dalej3Click();
  w.WaitForDownloader();
  ASSERT_TRUE(w.Form().FinishReached);
  EXPECT_EQ(w.Outcome(), InstallOutcome::Success);
  w.lblRunClick();
  w.Dalej4Click();
  EXPECT_EQ(w.Outcome(), InstallOutcome::Success);  // closing the finish page keeps it
  EXPECT_EQ(LaunchLog().find("vantiqo.exe\t"), std::string::npos);
}

// The window keeps its finish page as it is; the outcome alone names what the
// run lacks: a file-list row whose archive name is a path, and a mandatory
// group whose name is one.
TEST_F(InstallationRun, AFinishedRunKnowsTheFilesAndGroupsItLacks) {
  const std::filesystem::path data = service_->dataDir();
  std::ifstream files(data / "files.txt");
  std::string list, line;
  while (std::getline(files, line)) {
    if (line.rfind("Licencja.txt;", 0) == 0) {
      const auto md = line.substr(13, 32);
      line = "Licencja.txt;" + md + ";..\\..\\..\\windows\\win.ini;1;";
    }
    list += line + "\n";
  }
  files.close();
  std::ofstream(data / "files.txt", std::ios::trunc) << list;
  std::ofstream(data / "catalogue.txt", std::ios::app)
      << "8;..\\..\\victim;2019-12-31;18:30:00;2019-12-31;21:00:00;3;Waluty;PLN;Hostile;;;1;;0;\n";

  Wizard& w = ToGroupPage();
  w.Dalej3Click();
  w.WaitForDownloader();
  ASSERT_TRUE(w.Form().FinishReached);
  EXPECT_EQ(w.Outcome(), InstallOutcome::PartlyInstalled);
  EXPECT_EQ(w.Shortfall().programFiles, std::vector<std::string>{"Licencja.txt"});
  EXPECT_EQ(w.Shortfall().groups, std::vector<std::string>{"..\\..\\victim"});
  EXPECT_EQ(w.Control("lbl1").text, "Installation successful!");
  w.Dalej4Click();
  EXPECT_EQ(w.Outcome(), InstallOutcome::PartlyInstalled);
}

TEST_F(InstallationRun, RefusedRegistrationShowsTheFailurePage) {
  service_->SetFaults("register refuse 1\n");
  Wizard& w = ToGroupPage();
  EXPECT_EQ(w.Control("lbl1").text,
            "Installation was unsuccesful\nCheck the Internet connection and system date correctness");
  EXPECT_EQ(w.Control("lbl1").colour, Colour::Red);
  EXPECT_EQ(w.Control("lbl1").top, 98);
  EXPECT_FALSE(w.Control("lbl2").visible);
  EXPECT_TRUE(w.Control("Dalej4").visible);
  EXPECT_EQ(w.Control("Dalej4").left, kNextLeft);
  EXPECT_FALSE(w.Control("Dalej3").visible);
  EXPECT_TRUE(w.Control("ExitButton").visible);
  EXPECT_EQ(w.Control("cbRun").top, 242 + kFinishOffset);  // the start option stays out of view
  EXPECT_EQ(w.Outcome(), InstallOutcome::RegistrationFailed);
  w.Dalej4Click();
  EXPECT_EQ(w.Outcome(), InstallOutcome::RegistrationFailed);
  EXPECT_EQ(LaunchLog().find("vantiqo.exe\t"), std::string::npos);
}

TEST_F(InstallationRun, CatalogueFailureEndsOnTheRedFinishLine) {
  service_->SetFaults("catalogue fail 4\n");
  Wizard& w = ToGroupPage();
  EXPECT_NE(std::find(view_.messageIds.begin(), view_.messageIds.end(), "catalogue-failed"),
            view_.messageIds.end());
  EXPECT_NE(view_.messages.back().find("Visit 127.0.0.1, download"), std::string::npos)
      << view_.messages.back();
  EXPECT_TRUE(w.Control("Dalej3").visible);
  EXPECT_EQ(w.Outcome(), InstallOutcome::Running);  // the group page still comes
  w.Dalej3Click();
  w.WaitForDownloader();
  ASSERT_TRUE(w.Form().FinishReached);
  EXPECT_EQ(w.Outcome(), InstallOutcome::CatalogueFailed);
  EXPECT_EQ(w.Control("lbl1").text, "Installation was unsuccesful");
  EXPECT_EQ(w.Control("lbl1").colour, Colour::Red);
  EXPECT_FALSE(w.Control("lbl2").visible);
}

TEST_F(InstallationRun, RepairOverRelease70RefreshesWithoutDownloader) {
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Wersja", "70");
  Wizard& w = Make({"/Repair"});
  EXPECT_EQ(w.FormCreate(), StartOutcome::Wizard);
  EXPECT_EQ(view_.licenceShown, 0);
  EXPECT_EQ(view_.taskbarHidden, 1);
  EXPECT_TRUE(view_.timers["THide"]);
  EXPECT_FALSE(w.Form().DataDownloadEnabled);
  ASSERT_TRUE(w.Control("Dalej3").visible);
  w.Dalej3Click();
  EXPECT_TRUE(w.Form().FinishReached);
  EXPECT_EQ(view_.updateNoticeShown, 1);
  EXPECT_TRUE(view_.closed);
  EXPECT_EQ(w.Outcome(), InstallOutcome::Success);  // the repair closes its own finish page
  EXPECT_FALSE(w.Control("cbRun").checked);
  EXPECT_TRUE(machine_->ListFolder(std::string(kData) + "Log").empty());  // no download run
}

TEST_F(InstallationRun, RepairOverRelease69RunsTheDownloaderSilently) {
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Wersja", "69");
  Wizard& w = Make({"/Repair"});
  w.FormCreate();
  EXPECT_TRUE(w.Form().DataDownloadEnabled);
  w.Dalej3Click();
  w.WaitForDownloader();
  EXPECT_TRUE(w.Form().FinishReached);
  EXPECT_EQ(view_.progressMax, 0);
  for (const auto& row : view_.lists["Pobieram"]) EXPECT_NE(row.picture, 1) << row.caption;
  EXPECT_TRUE(machine_->FileExists(std::string(kData) + "Data\\Waluty\\data.db"));  // mandatory group
  EXPECT_TRUE(view_.closed);
}

}  // namespace
}  // namespace vq::test
