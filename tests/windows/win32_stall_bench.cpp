// win32_stall_bench: the Win32 wizard's message-loop stalls per phase, the
// window and its controller driven in this process as Vantiqo_Install.exe
// wires them, with the stall probe on; under Wine, against the stand-in
// service at VANTIQO_SERVICE_HOST. Run by tests/windows/win32_stall.
//
//   win32_stall_bench STALL_LOG [TRACE_FILE]
//
// An interactive installation: region Europe, "Select all", the download to
// the finish page, "close". Prints each phase's longest stall and 99th
// percentile; with TRACE_FILE, also what ran inside each late heartbeat's gap
// (win32_stall_trace.h), which costs the loop a little.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/settings.h"
#include "install/controls.h"
#include "install/wizard.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_machine.h"
#include "win32_stall_machine.h"
#include "win32_stall_trace.h"
#include "wizard/controller_events.h"
#include "wizard/probed_view.h"
#include "wizard/stall_probe.h"
#include "wizard/win32/wizard_window.h"

namespace vq {
namespace {

using Clock = std::chrono::steady_clock;
// Time a user spends looking at a page before the next click.
constexpr auto kLook = std::chrono::milliseconds(500);
constexpr auto kDownloadLimit = std::chrono::minutes(30);

class Bench {
 public:
  Bench(const std::filesystem::path& log, FILE* trace)
      : probe_(log),
        trace_(trace),
        machine_(win32_, trace ? &trace_ : nullptr),
        traced_(window_, trace_),
        probed_(trace ? static_cast<WizardView&>(traced_) : window_, &probe_),
        wizard_(machine_.machine(), Settings::FromEnvironment(), probed_, {}),
        events_(wizard_),
        messages_(trace_) {
    window_.SetHeartbeat(
        [this, trace] {
          probe_.Beat();
          if (trace) trace_.Beat(gui::StallProbe::kBeat, probe_.CurrentPhase());
        },
        static_cast<int>(gui::StallProbe::kBeat.count()));
    probed_.SetEvents(&events_);
    traced_.SetEvents(&probed_);
    window_.SetEvents(trace ? static_cast<gui::WindowEvents*>(&traced_) : &probed_);
    if (trace) {
      std::map<HWND, std::string> names;
      for (const auto& design : WizardControls()) names[window_.Control(design.name)] = design.name;
      names[window_.Handle()] = "TForm1";
      messages_.Watch(window_.Handle(), names);
    }
    window_.SetDialogAnswers(&answers_);
    answers_.Always(dialog::kLicence, DialogAnswer::WhenShown(true));
    answers_.Otherwise(DialogAnswer::WhenShown(false));
  }
  ~Bench() { window_.SetEvents(nullptr); }

  bool Run() {
    if (gui::RunFormCreate(wizard_) != StartOutcome::Wizard) return false;
    window_.ShowCentred();
    Look();
    Type(ctl::edtMail, "jan.kowalski@example.com");
    Type(ctl::edtPassword, "jan.kowalski@example.com");
    SendMessageW(window_.RegionButtons().at(1), BM_CLICK, 0, 0);
    Click(ctl::InstallButon);
    if (!IsWindowVisible(window_.Control(ctl::Dalej3))) return false;
    Look();
    SendMessageW(window_.Handle(), WM_COMMAND, 0x7001, 0);  // the group menu's "Select all"
    Look();
    Click(ctl::Dalej3);
    if (!Pump([&] { return IsWindowVisible(window_.Control(ctl::Dalej4)) != FALSE; }, kDownloadLimit))
      return false;
    Look();
    SendMessageW(window_.Control(ctl::lblRun), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(window_.Control(ctl::lblRun), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    Click(ctl::Dalej4);
    return wizard_.Outcome() == InstallOutcome::Success;
  }

  void Print() const {
    trace_.PrintTotals();
    std::printf("%-24s %8s %12s %12s\n", "phase", "beats", "longest ms", "p99 ms");
    for (const auto& f : probe_.Summary())
      std::printf("%-24s %8zu %12.1f %12.1f\n", f.phase.c_str(), f.beats, f.longest.count() / 1000.0,
                  f.p99.count() / 1000.0);
  }

 private:
  void Click(const char* name) { SendMessageW(window_.Control(name), BM_CLICK, 0, 0); }
  void Type(const char* name, const char* text) {
    SendMessageW(window_.Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win32::Wide(text).c_str()));
  }
  bool Pump(const std::function<bool()>& done, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      window_.ProcessPendingEvents();
    }
    return true;
  }
  void Look() {
    Pump([] { return false; }, kLook);
  }

  Win32Machine win32_;
  gui::StallProbe probe_;
  bench::StallTrace trace_;
  bench::TracedMachine machine_;
  wingui::WizardWindow window_;
  bench::TracedView traced_;
  gui::ProbedView probed_;
  Wizard wizard_;
  gui::ControllerEvents events_;
  DialogAnswers answers_;
  bench::MessageTimer messages_;
};

}  // namespace
}  // namespace vq

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: win32_stall_bench STALL_LOG [TRACE_FILE]\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  bool done = false;
  FILE* trace = argc == 3 ? _wfopen(argv[2], L"w") : nullptr;
  {
    vq::Bench bench{std::filesystem::path(argv[1]), trace};
    done = bench.Run();
    bench.Print();
  }
  if (trace) std::fclose(trace);
  CoUninitialize();
  if (!done) std::fprintf(stderr, "win32_stall_bench: the installation did not reach its end\n");
  return done ? 0 : 1;
}
