// wizard_stall_bench: the wizard's event-loop stalls per phase, the window and
// its controller driven in this process as the program entry wires them, with
// the stall probe on. Run by tests/bench/wizard_stall, which generates the data
// set and starts the stand-in service (VANTIQO_SERVICE_HOST).
//
//   wizard_stall_bench MACHINE_DIR OUT_DIR
//
// An interactive installation (region Europe, "Select all", finish), then a
// reinstall on the same machine up to the group page, left with "Cancel".
// Writes OUT_DIR/install.tsv and OUT_DIR/reinstall.tsv and prints both.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/user_interface.h"
#include "install/controls.h"
#include "install/wizard.h"
#include "platform/machine.h"
#include "platform/sandbox/sandbox_machine.h"
#include "wizard/controller_events.h"
#include "wizard/probed_view.h"
#include "wizard/qt/dialogs.h"
#include "wizard/qt/stall_heartbeat.h"
#include "wizard/qt/wizard_window.h"
#include "wizard/stall_probe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Time a user spends looking at a page before the next click; gives each
// page phase beats of its own.
constexpr int kLookMs = 500;
constexpr int kDownloadLimitMs = 30 * 60 * 1000;
// Every phase's longest stall stays this far under the 50 ms users notice.
constexpr double kTargetMs = 30.0;

// Answers modal windows as a user would, once they stand open and painted:
// the licence with "Yes" and "Next >>>", any message with its first button.
class ModalAnswers {
 public:
  std::vector<std::string> seen;
  void Attach(vq::WizardView& window) {
    board_.Otherwise(vq::DialogAnswer::WhenShown());
    board_.onShown = [this](std::string_view id) { seen.emplace_back(id); };
    window.SetDialogAnswers(&board_);
  }

 private:
  vq::DialogAnswers board_;
};

// Runs the event loop until `done` or `limitMs` passed. QTest's waits sleep
// 10 ms between turns of the loop, which would count as stalls of the wizard
// and hold up the downloader's hand-offs.
bool RunLoopUntil(const std::function<bool()>& done, int limitMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

// One start of the wizard on the machine, wired as src/app/main.cpp does.
class WizardRun {
 public:
  WizardRun(const fs::path& machineRoot, const fs::path& stallLog)
      : probe_(std::make_unique<vq::gui::StallProbe>(stallLog)),
        heartbeat_(*probe_),
        machine_(machineRoot),
        probed_(window_, probe_.get()),
        wizard_(machine_, vq::Settings::FromEnvironment(), probed_, {}) {
    modals_.Attach(window_);
    if (!vq::ClaimInstallerInstance(machine_, wizard_)) throw std::runtime_error("machine busy");
    window_.SetHostPathMapper([this](const fs::path& host) { return machine_.WindowsPathOf(host); },
                              machine_.HostPath("C:\\"));
    events_ = std::make_unique<vq::gui::ControllerEvents>(wizard_);
    probed_.SetEvents(events_.get());
    window_.SetEvents(&probed_);
    if (vq::gui::RunFormCreate(wizard_) != vq::StartOutcome::Wizard)
      throw std::runtime_error("start-up ended the wizard");
    window_.ShowCentred();
    if (!RunLoopUntil([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); },
                      10000))
      throw std::runtime_error("window not exposed");
  }

  ~WizardRun() {
    vq::SetProgramClosing(true);
    window_.SetEvents(nullptr);
    wizard_.WaitForDownloader();
  }

  QWidget* W(const char* name) const { return window_.Control(name); }
  bool Shown(const char* name) const { return !W(name)->isHidden(); }
  void Click(const char* name) { QTest::mouseClick(W(name), Qt::LeftButton); }
  void Look() {
    RunLoopUntil([] { return false; }, kLookMs);
  }

  void ToGroupPage() {
    Look();
    // A reinstall finds the account of the installation before filled in.
    for (const char* field : {vq::ctl::edtMail, vq::ctl::edtPassword}) {
      if (qobject_cast<QLineEdit*>(W(field))->text().isEmpty())
        QTest::keyClicks(W(field), "jan.kowalski@example.com");
    }
    // The express path: the first half runs inside this click.
    Click(vq::ctl::InstallButon);
    if (!Shown(vq::ctl::Dalej3)) Fail("the group page did not come");
    Look();
  }

  int SelectAll() {
    window_.GroupMenu()->actions().at(0)->trigger();
    Look();
    return qobject_cast<QTreeWidget*>(W(vq::ctl::ListaInwestycji))->topLevelItemCount();
  }

  void DownloadAndFinish() {
    Click(vq::ctl::Dalej3);
    if (!RunLoopUntil([this] { return Shown(vq::ctl::Dalej4); }, kDownloadLimitMs))
      Fail("the finish page did not come");
    Look();
    Click(vq::ctl::Dalej4);
    if (!window_.Closing()) Fail("the finish page's close did not close");
  }

  void Cancel() {
    Click(vq::ctl::ExitButton);
    if (!window_.Closing()) Fail("Cancel did not close");
  }

  // The frame a window manager drew around the window (none offscreen or on a bare server).
  QMargins Frame() const { return window_.windowHandle()->frameMargins(); }

  vq::SandboxMachine& machine() { return machine_; }
  const ModalAnswers& modals() const { return modals_; }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    for (const auto& line : wizard_.LogLines()) std::cerr << "log: " << line << "\n";
    throw std::runtime_error(what);
  }

  ModalAnswers modals_;
  std::unique_ptr<vq::gui::StallProbe> probe_;  // outlives the window, as in the program
  vq::gui::StallHeartbeat heartbeat_;
  vq::SandboxMachine machine_;
  vq::gui::WizardWindow window_;
  vq::gui::ProbedView probed_;
  vq::Wizard wizard_;
  std::unique_ptr<vq::gui::ControllerEvents> events_;
};

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Prints a stall log's rows under the run's name; keeps the longest stall so far.
void PrintLog(const std::string& run, const fs::path& file, double& worst, std::string& worstPhase,
              int& over) {
  std::istringstream in(ReadFile(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("phase\t", 0) == 0) continue;
    std::istringstream row(line);
    std::string phase, beats, longest, p99;
    std::getline(row, phase, '\t');
    std::getline(row, beats, '\t');
    std::getline(row, longest, '\t');
    std::getline(row, p99, '\t');
    const double ms = std::stod(longest);
    const bool miss = ms > kTargetMs;
    over += miss ? 1 : 0;
    std::printf("%-10s %-34s %7s %11s %9s%s\n", run.c_str(), phase.c_str(), beats.c_str(), longest.c_str(),
                p99.c_str(), miss ? "  over" : "");
    if (ms > worst) {
      worst = ms;
      worstPhase = run + " / " + phase;
    }
  }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc != 3) {
    std::cerr
        << "usage: wizard_stall_bench MACHINE_DIR OUT_DIR (VANTIQO_SERVICE_HOST: the stand-in service)\n";
    return 64;
  }
  const fs::path machineRoot = argv[1];
  const fs::path out = argv[2];
  fs::create_directories(out);
  const fs::path installLog = out / "install.tsv";
  const fs::path reinstallLog = out / "reinstall.tsv";
  int groups = 0;
  QMargins frame;
  double installSeconds = 0, reinstallSeconds = 0;
  try {
    {
      vq::SandboxMachine seed(machineRoot);
      seed.WriteString(vq::RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", "\xE2\x82\xAC");
    }
    vq::SetProgramClosing(false);
    const auto began = Clock::now();
    {
      WizardRun run(machineRoot, installLog);
      run.ToGroupPage();
      frame = run.Frame();
      groups = run.SelectAll();
      run.DownloadAndFinish();
    }
    installSeconds = Seconds(Clock::now() - began);
    // The program the finish page started keeps running, as after a real installation.
    vq::SetProgramClosing(false);
    const auto again = Clock::now();
    {
      WizardRun run(machineRoot, reinstallLog);
      run.ToGroupPage();
      run.Cancel();
      run.machine().EndAllProcesses();
    }
    reinstallSeconds = Seconds(Clock::now() - again);
  } catch (const std::exception& e) {
    std::cerr << "wizard_stall_bench: " << e.what() << "\n";
    return 1;
  }

  std::printf("platform: %s; window frame (left, top, right, bottom): %d, %d, %d, %d\n",
              QGuiApplication::platformName().toUtf8().constData(), frame.left(), frame.top(), frame.right(),
              frame.bottom());
  std::printf(
      "installation: %d groups ticked (\"Select all\", Europe), %.1f s; reinstall to the group page: %.1f "
      "s\n",
      groups, installSeconds, reinstallSeconds);
  std::printf("%-10s %-34s %7s %11s %9s\n", "run", "phase", "beats", "longest_ms", "p99_ms");
  std::string worstPhase;
  int over = 0;
  double worst = -1;
  PrintLog("install", installLog, worst, worstPhase, over);
  PrintLog("reinstall", reinstallLog, worst, worstPhase, over);
  std::printf("longest stall: %.1f ms (%s); target <= %.0f ms in every phase: %s\n", worst,
              worstPhase.c_str(), kTargetMs,
              over == 0 ? "met" : (std::to_string(over) + " phase(s) over").c_str());
  return 0;
}
