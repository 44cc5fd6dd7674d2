/*
 * Control calls update a ViewControl looked up by name in one map, while lists, timers, messages
 * and counters go into public fields that a test reads directly. Dialog calls take their answer
 * from the board: Ask consults it and then reports the dialog as shown if the answer wants that,
 * whereas the two pickers only consult it. Nothing is drawn and no thread is switched, so an
 * effect can be checked as soon as the call returns.
 */
#pragma once
// A WizardView that keeps each control's state and answers dialogs from its
// dialog-answer board, for controller tests without a window. Without an
// answer the licence is accepted, questions get "No" and pickers are cancelled.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/wizard_view.h"

namespace vq::test {

// The defaults are what a control reads as before a call names it: visible, enabled, unchecked,
// not placed.
struct ViewControl {
  int left = 0, top = 0;
  int width = -1, height = -1;  // as last placed; -1: never given
  bool visible = true, enabled = true, checked = false;
  std::string text;
  Colour colour = Colour::Default, background = Colour::Default;
  int selectedItem = -1;
  // Tells a control placed at 0,0 from one that was never placed.
  bool placed = false;
};

class RecordingView : public WizardView {
 public:
  // Members are built before this body runs, so the board exists when its address is handed over.
  RecordingView() { SetDialogAnswers(&board); }
  // The base is given the address of this object's own board, which a copy would not match.
  RecordingView(const RecordingView&) = delete;
  RecordingView& operator=(const RecordingView&) = delete;

  void SetVisible(std::string_view control, bool visible) override {
    controls_[std::string(control)].visible = visible;
  }
  void SetEnabled(std::string_view control, bool enabled) override {
    controls_[std::string(control)].enabled = enabled;
  }
  void PlaceAt(std::string_view control, int left, int top, int width, int height) override {
    auto& c = controls_[std::string(control)];
    c.left = left;
    c.top = top;
    // A negative size keeps the earlier one: after 100 by 20, a call with -1, -1 moves the control
    // and leaves it 100 by 20.
    if (width >= 0) c.width = width;
    if (height >= 0) c.height = height;
    c.placed = true;
  }
  void SetText(std::string_view control, std::string_view text) override {
    controls_[std::string(control)].text = std::string(text);
  }
  void SetTextColour(std::string_view control, Colour colour) override {
    controls_[std::string(control)].colour = colour;
  }
  void SetBackground(std::string_view control, Colour colour) override {
    controls_[std::string(control)].background = colour;
  }
  void SetChecked(std::string_view control, bool checked) override {
    controls_[std::string(control)].checked = checked;
  }
  void SelectItem(std::string_view control, int index) override {
    controls_[std::string(control)].selectedItem = index;
  }
  void SelectAllText(std::string_view control) override { selected.emplace_back(control); }
  void SetProgressMax(std::int64_t maximum) override { progressMax = maximum; }
  void SetProgress(std::int64_t position) override { progress = position; }
  void Repaint() override { ++repaints; }
  void ListReset(std::string_view list, const std::vector<ListRow>& rows) override {
    lists[std::string(list)] = rows;
  }
  void ListRowChanged(std::string_view list, int index, const ListRow& row) override {
    // A row past the end grows the list, as a window's list does.
    auto& rows = lists[std::string(list)];
    if (index < 0) return;
    // Index 4 on a list of two rows resizes it to five; rows 2 and 3 are then default rows.
    if (rows.size() <= static_cast<std::size_t>(index)) rows.resize(static_cast<std::size_t>(index) + 1);
    rows[static_cast<std::size_t>(index)] = row;
  }
  // The list's name is dropped, so this is the last scroll of whichever list came last.
  void ListScrollTo(std::string_view, int index) override { scrolledTo = index; }
  void LogLineAdded(std::string_view line) override { log.emplace_back(line); }
  bool ShowLicence() override {
    // Counted before the board is asked; the two notices below count only afterwards.
    ++licenceShown;
    const auto answer = Ask(dialog::kLicence);
    return !answer || answer->yes;
  }
  void ShowPrivacyPolicy() override {
    Ask(dialog::kPrivacyPolicy);
    ++privacyShown;
  }
  void ShowUpdateNotice() override {
    Ask(dialog::kUpdateNotice);
    ++updateNoticeShown;
  }
  std::optional<std::string> PickFolder(std::string_view) override {
    // Consult, not Ask, so afterShown plays no part here. An answer that carries no path also
    // counts as cancelled.
    const auto answer = Consult(dialog::kFolderPicker);
    return answer ? answer->path : std::nullopt;
  }
  std::optional<std::string> AskSaveFile(std::string_view, std::string_view, std::string_view) override {
    const auto answer = Consult(dialog::kSaveFile);
    return answer ? answer->path : std::nullopt;
  }
  void ShowMessage(std::string_view id, std::string_view text, MessageKind) override {
    Ask(id);
    // Stored as "id:text"; messageIds gets the bare id and is shared with AskYesNo.
    messages.emplace_back(std::string(id) + ":" + std::string(text));
    messageIds.emplace_back(id);
  }
  bool AskYesNo(std::string_view id, std::string_view, std::string_view) override {
    messageIds.emplace_back(id);
    const auto answer = Ask(id);
    return answer && answer->yes;
  }
  // A stopped timer stays in the map as false, while one never started or stopped has no entry.
  void StartTimer(std::string_view timer, int) override { timers[std::string(timer)] = true; }
  void StopTimer(std::string_view timer) override { timers[std::string(timer)] = false; }
  void HideTaskbarButton() override { ++taskbarHidden; }
  bool ProcessPendingEvents() override {
    ++pendingEvents;
    // False once Close has been called.
    return !closed;
  }
  // Runs the work on the calling thread, before returning.
  void RunInUiThread(const std::function<void()>& work) override { work(); }
  void Close() override { closed = true; }

  // An unknown name is inserted with the defaults, which is why this is not const. The reference
  // stays valid while other controls are added, as map entries do not move.
  const ViewControl& Control(const std::string& name) { return controls_[name]; }

  // A recorded window "stands open" at once: a late answer's hook runs first.
  std::optional<DialogAnswer> Ask(std::string_view id) {
    auto answer = Consult(id);
    if (answer && answer->afterShown) Answers()->Shown(id);
    return answer;
  }

  // Script and record.
  DialogAnswers board;
  std::vector<std::string> messages, messageIds, selected, log;
  std::map<std::string, std::vector<ListRow>> lists;
  std::map<std::string, bool> timers;
  std::int64_t progressMax = 0, progress = 0;
  int repaints = 0, licenceShown = 0, privacyShown = 0, updateNoticeShown = 0, taskbarHidden = 0,
      pendingEvents = 0;
  int scrolledTo = -1;
  bool closed = false;

 private:
  std::map<std::string, ViewControl> controls_;
};

}  // namespace vq::test
