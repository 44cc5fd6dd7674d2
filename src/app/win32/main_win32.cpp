// Program entry of Vantiqo_Install.exe: the user's locale, the title
// "Instalator" (the owner window's taskbar button), the wizard window with
// its dialogs, start-up (FormCreate) and the message loop, on this computer.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <clocale>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/user_interface.h"
#include "install/wizard.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_machine.h"
#include "wizard/controller_events.h"
#include "wizard/probed_view.h"
#include "wizard/stall_probe.h"
#include "wizard/win32/dialogs.h"
#include "wizard/win32/wizard_window.h"

namespace {

// The arguments after the program name, as UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(vq::win32::Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

void PrepareProcess() {
  // Dates and times written later follow the user's regional formats.
  SetThreadLocale(GetUserDefaultLCID());
  std::setlocale(LC_ALL, "");
  vq::wingui::DeclareDpiAwareness();
  const INITCOMMONCONTROLSEX controls{
      sizeof(INITCOMMONCONTROLSEX),
      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  // The shell's dialogs and the imaging codecs are COM objects of this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  PrepareProcess();
  int result = 0;
  {
    vq::Win32Machine machine;
    // VANTIQO_STALL_LOG=FILE: the message loop's stalls per phase; outlives the window.
    const auto stallProbe = vq::gui::StallProbe::FromEnvironment();
    // The window, then the licence, update notice and privacy windows it owns;
    // the controller draws it through the probe, which the window reports to.
    vq::wingui::WizardWindow window;
    if (stallProbe) {
      window.SetHeartbeat([probe = stallProbe.get()] { probe->Beat(); },
                          static_cast<int>(vq::gui::StallProbe::kBeat.count()));
    }
    vq::gui::ProbedView probed(window, stallProbe.get());
    vq::Wizard wizard(machine, vq::Settings::FromEnvironment(), probed, Arguments());
    if (!vq::ClaimInstallerInstance(machine, wizard)) return 1;
    window.SetReplay([&wizard](vq::WizardView& view) { wizard.Replay(view); });
    vq::gui::ControllerEvents events(wizard);
    probed.SetEvents(&events);
    window.SetEvents(&probed);
    if (vq::gui::RunFormCreate(wizard) == vq::StartOutcome::Wizard && !window.Closing()) {
      window.ShowCentred();
      window.RunUntilClosed();
    }
    // Whatever ended the loop, requests and hand-offs give up now, so the
    // downloader (joined by the wizard's destructor) ends promptly.
    vq::SetProgramClosing(true);
    window.SetEvents(nullptr);
    window.SetReplay(nullptr);
  }
  CoUninitialize();
  return result;
}
