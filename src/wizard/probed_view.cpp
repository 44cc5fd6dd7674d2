/*
 * Stands between the controller and the window, passes calls on in both directions, and turns some
 * of them into phases of the stall probe. Calls down go to window_, reports up to events_, which
 * stays null until SetEvents. waiting_ mirrors the visible and enabled flags of three buttons;
 * Clicked reads it once the handler is done to tell whether the click started the run or stopped
 * at another page.
 */
#include "wizard/probed_view.h"

#include "install/controls.h"
#include "wizard/stall_probe.h"

namespace vq::gui {

namespace {

// Marks a modal window's phase while it is open.
class ModalScope {
 public:
  // A null probe is accepted here, so the modal methods below need no test of their own.
  ModalScope(StallProbe* probe, std::string_view phase) : probe_(probe) {
    if (probe_) probe_->OpenModal(phase);
  }
  // Runs on each way out of the modal call, an exception included, so every OpenModal gets its
  // CloseModal.
  ~ModalScope() {
    if (probe_) probe_->CloseModal();
  }
  // A copy would call CloseModal a second time for one OpenModal.
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  StallProbe* probe_;
};

}  // namespace

// Neither the window nor the probe is owned; both must outlive this view.
ProbedView::ProbedView(WizardView& window, StallProbe* probe) : window_(window), probe_(probe) {
  for (const char* name : {ctl::InstallButon, ctl::Dalej1, ctl::Dalej2}) {
    const ControlDesign* design = FindControlDesign(name);
    // The flags start from the design, so a button the controller has not touched yet is still
    // judged correctly. The three names must have an entry in the control table.
    waiting_[name] = {design->visible, design->enabled};
  }
}

// A button has to be both visible and enabled to count: one that is shown but greyed out does not
// wait for the user.
bool ProbedView::AButtonWaits() const {
  for (const auto& [name, state] : waiting_) {
    if (state.visible && state.enabled) return true;
  }
  return false;
}

// ---- WizardView ----

void ProbedView::SetVisible(std::string_view control, bool visible) {
  // Keeps the mirror in step with what the window is told; controls outside the three are not
  // found and just pass on.
  if (const auto it = waiting_.find(control); it != waiting_.end()) it->second.visible = visible;
  window_.SetVisible(control, visible);
  // Only showing a button changes the phase, hiding it does not. The phase changes after the
  // window call, which therefore still runs under the earlier phase.
  if (probe_ && visible) {
    if (control == ctl::Dalej3)
      probe_->EnterPhase("group page");
    else if (control == ctl::Dalej4)
      probe_->EnterPhase("finish");
  }
}

void ProbedView::SetEnabled(std::string_view control, bool enabled) {
  if (const auto it = waiting_.find(control); it != waiting_.end()) it->second.enabled = enabled;
  window_.SetEnabled(control, enabled);
}

void ProbedView::PlaceAt(std::string_view control, int left, int top, int width, int height) {
  window_.PlaceAt(control, left, top, width, height);
}
void ProbedView::SetText(std::string_view control, std::string_view text) { window_.SetText(control, text); }
void ProbedView::SetTextColour(std::string_view control, Colour colour) {
  window_.SetTextColour(control, colour);
}
void ProbedView::SetBackground(std::string_view control, Colour colour) {
  window_.SetBackground(control, colour);
}
void ProbedView::SetChecked(std::string_view control, bool checked) { window_.SetChecked(control, checked); }
void ProbedView::SelectItem(std::string_view control, int index) { window_.SelectItem(control, index); }
void ProbedView::SelectAllText(std::string_view control) { window_.SelectAllText(control); }
void ProbedView::SetProgressMax(std::int64_t maximum) { window_.SetProgressMax(maximum); }
void ProbedView::SetProgress(std::int64_t position) { window_.SetProgress(position); }
void ProbedView::Repaint() { window_.Repaint(); }
void ProbedView::ListReset(std::string_view list, const std::vector<ListRow>& rows) {
  window_.ListReset(list, rows);
}
void ProbedView::ListRowChanged(std::string_view list, int index, const ListRow& row) {
  window_.ListRowChanged(list, index, row);
}
void ProbedView::ListScrollTo(std::string_view list, int index) { window_.ListScrollTo(list, index); }

void ProbedView::LogLineAdded(std::string_view line) {
  // The whole line must equal this text. If the controller's wording changes, the downloading
  // phase is no longer entered.
  if (probe_ && line == "Thread Start") probe_->EnterPhase("downloading");
  window_.LogLineAdded(line);
}

bool ProbedView::ShowLicence() {
  // The scope lives until the window has returned its answer, so the whole time the user takes
  // falls inside the modal phase.
  const ModalScope modal(probe_, "licence window");
  return window_.ShowLicence();
}

void ProbedView::ShowPrivacyPolicy() {
  const ModalScope modal(probe_, "privacy window");
  window_.ShowPrivacyPolicy();
}

void ProbedView::ShowUpdateNotice() {
  const ModalScope modal(probe_, "update notice");
  window_.ShowUpdateNotice();
}

std::optional<std::string> ProbedView::PickFolder(std::string_view title) {
  const ModalScope modal(probe_, "folder picker");
  return window_.PickFolder(title);
}

std::optional<std::string> ProbedView::AskSaveFile(std::string_view proposedName, std::string_view extension,
                                                   std::string_view filter) {
  const ModalScope modal(probe_, "save dialog");
  return window_.AskSaveFile(proposedName, extension, filter);
}

void ProbedView::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  // The id becomes part of the phase name, so messages can be told apart: id "x" gives "message
  // x". The joined string is a temporary that ends with this statement; the scope itself keeps
  // only the probe.
  const ModalScope modal(probe_, "message " + std::string(id));
  window_.ShowMessage(id, text, kind);
}

bool ProbedView::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  const ModalScope modal(probe_, "question " + std::string(id));
  return window_.AskYesNo(id, caption, text);
}

void ProbedView::StartTimer(std::string_view timer, int intervalMs) { window_.StartTimer(timer, intervalMs); }
void ProbedView::StopTimer(std::string_view timer) { window_.StopTimer(timer); }
void ProbedView::HideTaskbarButton() { window_.HideTaskbarButton(); }
bool ProbedView::ProcessPendingEvents() { return window_.ProcessPendingEvents(); }
void ProbedView::RunInUiThread(const std::function<void()>& work) { window_.RunInUiThread(work); }

void ProbedView::Close() {
  // The probe stops before the window goes. Closing stops it too, so one shutdown may call Stop
  // twice.
  if (probe_) probe_->Stop();
  window_.Close();
}

// ---- WindowEvents ----

// The pages before the run count as start-up; the click that starts the run
// (at once on the express path) begins its first half, unless it left a
// page that waits for the user.
void ProbedView::Clicked(std::string_view control) {
  // The phase is entered before the handler runs, because the handler may do the run's work before
  // it returns.
  if (probe_ && (control == ctl::InstallButon || control == ctl::Dalej2))
    probe_->EnterPhase("first half");
  else if (probe_ && control == ctl::Dalej3)
    probe_->EnterPhase("second half");
  if (events_) events_->Clicked(control);
  // Tested after every click. If the handler left one of the three buttons usable, the run has not
  // begun and the phase falls back to start-up. If it already moved on, say to "downloading", the
  // phase stays.
  if (probe_ && probe_->CurrentPhase() == "first half" && AButtonWaits()) probe_->EnterPhase("start-up");
}

void ProbedView::TextEdited(std::string_view control, std::string_view text) {
  if (events_) events_->TextEdited(control, text);
}
void ProbedView::CheckToggled(std::string_view control, bool checked) {
  if (events_) events_->CheckToggled(control, checked);
}
void ProbedView::CurrencyChosen(std::string_view code) {
  if (events_) events_->CurrencyChosen(code);
}
void ProbedView::RegionClicked(int index) {
  if (events_) events_->RegionClicked(index);
}
void ProbedView::ListClicked(std::string_view list, int row) {
  if (events_) events_->ListClicked(list, row);
}
void ProbedView::KeyDown(int virtualKey, bool ctrl, bool alt) {
  if (events_) events_->KeyDown(virtualKey, ctrl, alt);
}
bool ProbedView::KeyPress(std::string_view control, char16_t character) {
  // With no receiver set, the character is accepted.
  return events_ ? events_->KeyPress(control, character) : true;
}
void ProbedView::Timer(std::string_view timer) {
  if (events_) events_->Timer(timer);
}

void ProbedView::Closing() {
  if (probe_) probe_->Stop();
  if (events_) events_->Closing();
}

}  // namespace vq::gui
