// Start-up: the modes of the command line ("UNINSTALL", "SERVICE", "/Repair"),
// the checks that refuse to run, and the account page's first values.
#include "common/text.h"
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"
#include "service/registration.h"
#include "stores/sql_connection.h"
#include "system/folders.h"
#include "system/uninstall.h"

namespace vq {

namespace {

int ReleaseNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::string Wizard::Impl::ProgramFilesDir() const { return GetProgramFilesDir(machine); }
std::string Wizard::Impl::ReadMachineValue(const std::string& name) const {
  return ReadMachineSetting(machine, owner, kAppKey, name);
}
std::string Wizard::Impl::ReadUserValue(const std::string& name) const {
  return ReadUserSetting(machine, owner, kAppKey, name);
}

void StartUpdaterService(Machine& machine, const std::string& folder) {
  machine.ChangeDirectory(folder);
  if (FindServiceState(machine, "vantiqo Updater Service") != 0) {
    machine.LaunchService("vQUpd_SVC");
  } else {
    machine.RunCommandLine("cmd.exe /c vqSVC /install /silent");
  }
}

bool Wizard::ClaimInstance() {
  if (ClaimInstallerInstance(impl_->machine, *this)) return true;
  outcome_ = InstallOutcome::AnotherInstallation;
  return false;
}

StartOutcome Wizard::FormCreate() {
  auto& m = *impl_;
  form_.FinishReached = false;
  form_.DataDownloadEnabled = true;
  form_.RepairMode = false;
  if (!m.arguments.empty()) {
    const std::string& mode = m.arguments[0];
    if (mode == "UNINSTALL") {
      if (AskYesNo("uninstall", "Vantiqo", "Uninstall Vantiqo?")) Deinstall(m.machine, *this, true);
      m.CloseWindow(InstallOutcome::UninstallFinished);
      return StartOutcome::Ended;
    }
    if (mode == "SERVICE") {
      StartUpdaterService(m.machine, m.ReadMachineValue("Katalog"));
      m.CloseWindow(InstallOutcome::ServiceStarted);
      return StartOutcome::Ended;
    }
    if (mode == "/Repair") {
      form_.RepairMode = true;
      if (ReleaseNumber(m.ReadMachineValue("Wersja")) > 69) form_.DataDownloadEnabled = false;
      m.view.HideTaskbarButton();
    }
  }
  // Without page encryption (a plain SQLite linked by mistake) the keyed
  // stores would be written in the clear: refuse to run. It counts as the
  // start-up's generic end, which the command line has always ended with 0.
  if (CipherVersion().empty()) {
    ShowMessage("store-engine", "The database engine has no page encryption; this build cannot run.",
                MessageKind::Error);
    m.CloseWindow(InstallOutcome::RepairFinished);
    return StartOutcome::Ended;
  }
  const int installed = ReleaseNumber(m.ReadMachineValue("Wersja"));
  if (installed > kInstallerRelease) {
    ShowMessage("newer-release",
                "Please download current version from " + ServiceHostName(m.settings.serviceHost),
                MessageKind::Error);
    m.CloseWindow(InstallOutcome::NewerRelease);
    return StartOutcome::Ended;
  }
  const std::string machineCode = MachineCodeOf(m.machine, m.settings);
  const bool machineMatch = m.ReadMachineValue("MainCode") == machineCode;
  if (machineMatch || m.ReadUserValue("MainCode") == machineCode || form_.RepairMode) {
    if (machineMatch) {
      m.board.SetText(ctl::edtMail, m.ReadMachineValue("EMAIL"));
      m.board.SetText(ctl::edtTel, m.ReadMachineValue("PUNU"));
    }
    if (form_.RepairMode) {
      InstallButonClick();
      m.board.StartTimer("THide", 100);
    }
  }
  const bool dollar = ReadUserSetting(m.machine, *this, "Control Panel\\International\\", "sCurrency") == "$";
  m.board.SelectItem(ctl::cbCUR, dollar ? 1 : 0);  // "USD" or "EUR"
  // Only records the choice: the group list is filled later.
  form_.account.region = dollar ? 0 : 1;
  m.board.SelectItem(ctl::rgRegion, form_.account.region);
  if (!closed_) return StartOutcome::Wizard;
  // The repair's run closed the window during start-up: the repair is over.
  outcome_ = InstallOutcome::RepairFinished;
  return StartOutcome::Ended;
}

}  // namespace vq
