// Construction, the state views and tests read, what the view forwards, and
// the plain parts of the UserInterface port.
#include "install/wizard.h"

#include <algorithm>

#include "install/wizard_impl.h"
#include "platform/machine.h"

namespace vq {

// impl_ is declared before form_ and so is built first; the hooks write form_, so they are set in
// the body, when both exist.
Wizard::Wizard(Machine& machine, Settings settings, WizardView& view, std::vector<std::string> arguments)
    : impl_(std::make_unique<Impl>(*this, machine, std::move(settings), view, std::move(arguments))) {
  impl_->board.textChanged = [this](std::string_view name, const std::string& text) {
    SyncFormField(form_, name, text);
  };
  impl_->board.checkChanged = [this](std::string_view name, bool checked) {
    SyncFormCheck(form_, name, checked);
  };
}

// The downloader is stopped while every member still exists: members are destroyed in reverse
// order, form_ before impl_ and its board.
Wizard::~Wizard() { impl_->StopDownloader(); }

const ControlState& Wizard::Control(std::string_view name) const { return impl_->board.At(name); }

void Wizard::Replay(WizardView& view) const { impl_->board.Replay(view); }

void Wizard::SetInstallerPath(const std::filesystem::path& hostPath) { impl_->runningInstaller = hostPath; }

const std::vector<std::string>& Wizard::LogLines() const { return impl_->log.Lines(); }

// The outcome and the closed flag are set before the view closes, so whatever Close sets off
// already sees them. From then on Reach leaves the outcome alone.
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
  // A plain assignment to the control's state does not call textChanged, so the form is updated by
  // hand right after it.
  impl_->board.At(control).text = std::string(text);
  SyncFormField(form_, control, std::string(text));
}

void Wizard::CheckToggled(std::string_view control, bool checked) {
  impl_->board.At(control).checked = checked;
  SyncFormCheck(form_, control, checked);
  // Runs after the form has the new tick, so the handler finds board and form in agreement.
  if (control == ctl::cbProxy) cbProxyClick();
  if (control == ctl::cbCreate) {
    impl_->board.Show(ctl::edtPass2, checked);
    impl_->board.Show(ctl::lblReType, checked);
  }
}

// "USD" stands twice: a code already selected keeps its place.
void Wizard::CurrencyChosen(std::string_view code) {
  auto& box = impl_->board.At(ctl::cbCUR);
  const auto& items = CurrencyItems();
  // The view passes only the code, not the row. If "USD" stood at rows 0 and 4 and row 4 was
  // selected, a plain search would jump back to 0. The test for a negative index comes first, as
  // -1 cast to size_t would index far outside the list. An unknown code leaves the selection at
  // -1, yet the text and the form still take it.
  if (box.selected < 0 || items[static_cast<std::size_t>(box.selected)] != code) {
    const auto it = std::find(items.begin(), items.end(), code);
    box.selected = it == items.end() ? -1 : static_cast<int>(it - items.begin());
  }
  box.text = std::string(code);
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
    // The first tick stops the timer, so the button is hidden once per start.
    impl_->board.StopTimer("THide");
    impl_->view.HideTaskbarButton();
  }
}

void Wizard::FormClose() {
  SetProgramClosing(true);
  std::vector<std::string> running;
  // The names are copied first, so StopTimer is not called while Timers() is being iterated.
  for (const auto& [timer, state] : impl_->board.Timers()) running.push_back(timer);
  for (const auto& timer : running) impl_->board.StopTimer(timer);
}

// ---- the UserInterface port ----

void Wizard::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  impl_->view.ShowMessage(id, text, kind);
}

bool Wizard::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  return impl_->view.AskYesNo(id, caption, text);
}

void Wizard::SetStatus(std::string_view text) {
  // Repair mode drops status texts and, below, progress as well; log lines and messages still come
  // through.
  if (form_.RepairMode) return;
  impl_->board.SetText(ctl::lblPobieram, std::string(text));
}

void Wizard::SetProgressMax(std::int64_t maximum) {
  if (!form_.RepairMode) impl_->board.SetProgressMax(maximum);
}

void Wizard::SetProgress(std::int64_t position) {
  if (!form_.RepairMode) impl_->board.SetProgress(position);
}

void Wizard::AddLogLine(std::string_view line) {
  impl_->log.AddLogLine(line);
  impl_->board.AddLogLine(line);
}

bool Wizard::ProcessPendingEvents() {
  // Events are handled before the closing flag is read, so a FormClose that runs inside this call
  // already makes it return false.
  const bool open = impl_->view.ProcessPendingEvents();
  return open && !ProgramClosing();
}

void Wizard::RunInUiThread(const std::function<void()>& work) {
  // Once the program is closing the work is dropped without a sign to the caller, who must not
  // assume that its results were set.
  if (ProgramClosing()) return;
  impl_->view.RunInUiThread(work);
}

}  // namespace vq
