// The page changes of the window (account, folder and connection pages) and
// the small clicks on their labels and pictures.
#include "install/wizard.h"
#include "install/wizard_impl.h"

namespace vq {

// FormCreate also calls this directly for a repair, which skips the mail check and the licence. A
// failed check or a refused licence returns with its own outcome before any control is hidden or
// moved.
void Wizard::InstallButonClick() {
  auto& m = *impl_;
  outcome_ = InstallOutcome::Running;
  m.board.SetText(ctl::KatalogEXE, m.ProgramFilesDir() + "\\Ostrel\\vantiqo\\");
  if (!form_.RepairMode) {
    if (!SprawdzMail()) {
      outcome_ = InstallOutcome::InputCheckFailed;
      return;
    }
    // Cleared first, so an exception from the licence window cannot leave an earlier pass's
    // acceptance standing.
    form_.EulaAccepted = false;
    form_.EulaAccepted = m.view.ShowLicence();
    if (!form_.EulaAccepted) {
      ShowMessage("licence-required", "You must accept Licence Agreement", MessageKind::Error);
      outcome_ = InstallOutcome::LicenceNotAccepted;
      return;
    }
  }
  for (const auto& name : AccountPageControls()) m.board.Show(name, false);
  // Dalej1Click and wstecz1Click add the same offset back, so a visit to the folder page nets to
  // zero; a new way off that page must do likewise.
  if (form_.advanced) m.board.MoveAll(FolderPageControls(), -kFolderOffset);
  const std::string tel = form_.account.phone;
  // Keeps what stands before the first slash: "601/602" becomes "601", and text without a slash
  // stays as it is.
  if (tel.find('/') != std::string::npos) m.board.SetText(ctl::edtTel, tel.substr(0, tel.find('/')));
  // Disabled before the pending events run, so a second click waiting among them does not start
  // this handler again.
  m.board.Enable(ctl::InstallButon, false);
  if (!form_.RepairMode) m.view.Repaint();
  ProcessPendingEvents();
  m.board.Show(ctl::InstallButon, false);
  m.board.ShowAtInstallPlace(ctl::Dalej1);
  m.board.PlaceAt(ctl::wstecz1, m.board.At(ctl::wstecz1).left, kNextTop);
  m.board.Show(ctl::wstecz1, true);
  m.board.Enable(ctl::wstecz1, true);
  // Without the advanced option the folder page is passed at once, and Dalej1Click goes on to
  // Dalej2Click the same way, all inside one click.
  if (!form_.advanced) Dalej1Click();
}

// A std::exception from the moves or the stored settings is logged and remembered; the switch of
// buttons still completes, and the window closes as Stopped at the end.
void Wizard::Dalej1Click() {
  auto& m = *impl_;
  bool failed = false;
  try {
    m.board.Enable(ctl::Dalej1, false);
    if (form_.advanced) {
      m.board.MoveAll(FolderPageControls(), kFolderOffset);
      m.board.MoveAll(ConnectionPageControls(), -kConnectionOffset);
    }
    if (m.ReadMachineValue("PE") == "1") {
      m.board.SetText(ctl::edtProxy, m.ReadMachineValue("PA"));
      m.board.SetText(ctl::edtPort, m.ReadMachineValue("PP"));
      const bool wasTicked = m.board.At(ctl::cbProxy).checked;
      m.board.SetChecked(ctl::cbProxy, true);
      // Run by hand only when the tick is new; a second visit with the box still ticked skips it.
      if (!wasTicked) cbProxyClick();
      m.board.Enable(ctl::edtProxy, true);
      m.board.Enable(ctl::edtPort, true);
    }
  } catch (const std::exception& e) {
    failed = true;
    AddLogLine(e.what());
  }
  m.board.Show(ctl::Dalej1, false);
  m.board.ShowAtInstallPlace(ctl::Dalej2);
  m.board.Show(ctl::wstecz1, false);
  m.board.PlaceAt(ctl::wstecz2, m.board.At(ctl::wstecz2).left, kNextTop);
  m.board.Show(ctl::wstecz2, true);
  m.board.Enable(ctl::wstecz2, true);
  if (!form_.advanced) Dalej2Click();
  if (failed) m.CloseWindow(InstallOutcome::Stopped);
}

void Wizard::wstecz1Click() {
  auto& m = *impl_;
  for (const char* name : {ctl::cbCUR, ctl::Label1, ctl::Label15, ctl::Label16, ctl::edtMail,
                           ctl::edtPassword, ctl::lblPP, ctl::cbAdv, ctl::rgRegion}) {
    m.board.Show(name, true);
  }
  const bool create = m.board.At(ctl::cbCreate).checked;
  m.board.Show(ctl::edtPass2, create);
  // The currency label comes back with the box even without the create option.
  m.board.Show(ctl::lblReType, true);
  m.board.MoveAll(FolderPageControls(), kFolderOffset);
  m.board.Enable(ctl::InstallButon, true);
  m.board.Show(ctl::InstallButon, true);
  m.board.Enable(ctl::Dalej1, false);
  m.board.Show(ctl::Dalej1, false);
  m.board.Show(ctl::wstecz1, false);
  m.board.Enable(ctl::wstecz1, false);
}

// Undoes the moves of Dalej1Click by swapping the signs of both offsets.
void Wizard::wstecz2Click() {
  auto& m = *impl_;
  m.board.MoveAll(FolderPageControls(), -kFolderOffset);
  m.board.MoveAll(ConnectionPageControls(), kConnectionOffset);
  m.board.Show(ctl::Dalej1, true);
  m.board.Enable(ctl::Dalej1, true);
  m.board.Enable(ctl::Dalej2, false);
  m.board.Show(ctl::Dalej2, false);
  m.board.Show(ctl::wstecz1, true);
  m.board.Show(ctl::wstecz2, false);
  m.board.Enable(ctl::wstecz2, false);
}

void Wizard::ExitButtonClick() {
  SetProgramClosing(true);
  impl_->CloseWindow(InstallOutcome::Stopped);
}

void Wizard::Label1Click() { impl_->board.SetChecked(ctl::cbAdv, !impl_->board.At(ctl::cbAdv).checked); }
void Wizard::lblRunClick() { impl_->board.SetChecked(ctl::cbRun, !impl_->board.At(ctl::cbRun).checked); }
void Wizard::Label25Click() {
  impl_->board.SetChecked(ctl::cbCreate, !impl_->board.At(ctl::cbCreate).checked);
  // Passes on the state read back after the change; the two labels above only flip their box.
  CheckToggled(ctl::cbCreate, impl_->board.At(ctl::cbCreate).checked);
}
void Wizard::lblPPClick() { impl_->view.ShowPrivacyPolicy(); }

void Wizard::Image3Click() {
  const auto chosen = impl_->view.PickFolder("Select a directory");
  if (!chosen) return;
  const std::string& path = *chosen;
  // "C:\" gives "C:\vantiqo\" and "D:\Apps" gives "D:\Apps\vantiqo\". The empty test comes first
  // because back() on an empty string is undefined.
  impl_->board.SetText(ctl::KatalogEXE,
                       (!path.empty() && path.back() == '\\') ? path + "vantiqo\\" : path + "\\vantiqo\\");
}

}  // namespace vq
