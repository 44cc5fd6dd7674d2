// Construction, the state views and tests read, what the view forwards, and
// the plain parts of the UserInterface port.
#include "install/wizard.h"

#include "install/wizard_impl.h"
#include "platform/machine.h"

namespace vq {

Wizard::Wizard(Machine& machine, Settings settings, WizardView& view, std::vector<std::string> arguments)
    : impl_(std::make_unique<Impl>(*this, machine, std::move(settings), view, std::move(arguments))) {
  impl_->board.textChanged = [this](std::string_view name, const std::string& text) {
    SyncFormField(form_, name, text);
  };
  impl_->board.checkChanged = [this](std::string_view name, bool checked) {
    SyncFormCheck(form_, name, checked);
  };
}

Wizard::~Wizard() { impl_->StopDownloader(); }

const ControlState& Wizard::Control(std::string_view name) const { return impl_->board.At(name); }

void Wizard::SetInstallerPath(const std::filesystem::path& hostPath) { impl_->runningInstaller = hostPath; }

const std::vector<std::string>& Wizard::LogLines() const { return impl_->log.Lines(); }

void Wizard::Impl::CloseWindow(InstallOutcome outcome) {
  owner.outcome_ = outcome;
  owner.closed_ = true;
  view.Close();
}

void Wizard::Impl::Reach(InstallOutcome outcome) {
  if (!owner.closed_) owner.outcome_ = outcome;
}

// ---- user input forwarded by the view ----

void Wizard::TextEdited(std::string_view control, std::string_view text) {
  impl_->board.At(control).text = std::string(text);
  SyncFormField(form_, control, std::string(text));
}

void Wizard::CheckToggled(std::string_view control, bool checked) {
  impl_->board.At(control).checked = checked;
  SyncFormCheck(form_, control, checked);
  if (control == ctl::cbProxy) cbProxyClick();
  if (control == ctl::cbCreate) {
    impl_->board.Show(ctl::edtPass2, checked);
    impl_->board.Show(ctl::lblReType, checked);
  }
}

void Wizard::CurrencyChosen(std::string_view code) {
  impl_->board.At(ctl::cbCUR).text = std::string(code);
  form_.account.currency = std::string(code);
}

void Wizard::GroupRowSelected(int index) { form_.selectedGroupRow = index; }

bool Wizard::edtProxyKeyPress(char16_t character) { return character != 13; }

bool Wizard::Edit4KeyPress(char16_t character) {
  if (character == 13) return false;
  return (character >= u'0' && character <= u'9') || character == u'/' || character == 8;
}

void Wizard::OnTimer(std::string_view timer) {
  if (timer == "TimerPobierz") {
    AdvanceDownloadArrows();
  } else if (timer == "THide") {
    impl_->view.StopTimer("THide");
    impl_->view.HideTaskbarButton();
  }
}

// ---- the UserInterface port ----

void Wizard::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  impl_->view.ShowMessage(id, text, kind);
}

bool Wizard::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  return impl_->view.AskYesNo(id, caption, text);
}

void Wizard::SetStatus(std::string_view text) {
  if (form_.RepairMode) return;
  impl_->board.SetText(ctl::lblPobieram, std::string(text));
}

void Wizard::SetProgressMax(std::int64_t maximum) {
  if (!form_.RepairMode) impl_->view.SetProgressMax(maximum);
}

void Wizard::SetProgress(std::int64_t position) {
  if (!form_.RepairMode) impl_->view.SetProgress(position);
}

void Wizard::AddLogLine(std::string_view line) {
  impl_->log.AddLogLine(line);
  impl_->view.LogLineAdded(line);
}

bool Wizard::ProcessPendingEvents() {
  const bool open = impl_->view.ProcessPendingEvents();
  return open && !ProgramClosing();
}

void Wizard::RunInUiThread(const std::function<void()>& work) {
  if (ProgramClosing()) return;
  impl_->view.RunInUiThread(work);
}

}  // namespace vq
