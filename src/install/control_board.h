#pragma once
// The place and look of every control as the controller last set it, kept in
// step with the view. Every look-up goes through At(), which throws
// std::logic_error naming the control when the name is not in the control
// table, so a misspelt name fails at once instead of adding a control.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "install/controls.h"
#include "install/wizard_view.h"

namespace vq {

// Where a control is and how it shows, as the controller last set it.
struct ControlState {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::string text;
  Colour colour = Colour::Default;
  Colour background = Colour::Default;
  int selected = -1;  // combo box and radio group: the selected item
};

// A timer the controller started and has not stopped.
struct RunningTimer {
  int intervalMs = 0;
};

class ControlBoard {
 public:
  // Every control of the table at its design place; the currency box shows its first item.
  explicit ControlBoard(WizardView& view);

  // Called when the controller changes a text or a tick, after the state and
  // before the view: the wizard's form follows the controls through these.
  std::function<void(std::string_view name, const std::string& text)> textChanged;
  std::function<void(std::string_view name, bool checked)> checkChanged;

  ControlState& At(std::string_view name);
  const ControlState& At(std::string_view name) const;

  // Each changes the state and tells the view.
  void Show(std::string_view name, bool visible);
  void Enable(std::string_view name, bool enabled);
  void MoveBy(std::string_view name, int dy);
  void MoveAll(const std::vector<std::string>& names, int dy);
  // width/height < 0 keep the size.
  void PlaceAt(std::string_view name, int left, int top, int width = -1, int height = -1);
  void SetText(std::string_view name, const std::string& text);
  void SetColour(std::string_view name, Colour colour);
  void SetChecked(std::string_view name, bool checked);
  void SetBackground(std::string_view name, Colour colour);
  // Selects an item of a combo box (its text becomes the item's) or of the radio group.
  void SelectItem(std::string_view name, int index);
  // Records an item the user selected in the window itself (the view shows it already).
  void ItemChosen(std::string_view name, int index);
  // Focuses an edit with all its text selected: a moment, not a state.
  void SelectAllText(std::string_view name);
  // "next >>>" and "close" appear at the install button's place, enabled.
  void ShowAtInstallPlace(std::string_view name);

  // The two lists, the progress bar, the on-screen log and the timers.
  void ListReset(std::string_view list, const std::vector<ListRow>& rows);
  void ListRowChanged(std::string_view list, int index, const ListRow& row);
  void ListScrollTo(std::string_view list, int index);
  void SetProgressMax(std::int64_t maximum);
  void SetProgress(std::int64_t position);
  void AddLogLine(std::string_view line);
  void StartTimer(std::string_view timer, int intervalMs);
  void StopTimer(std::string_view timer);

  const std::vector<ListRow>& Rows(std::string_view list) const;
  std::int64_t ProgressMax() const { return progressMax_; }
  std::int64_t Progress() const { return progress_; }
  const std::vector<std::string>& LogLines() const { return logLines_; }
  const std::map<std::string, RunningTimer, std::less<>>& Timers() const { return timers_; }

  // Paints `view` from scratch with everything the board holds: a fresh or
  // rebuilt window then shows what the controller last decided.
  void Replay(WizardView& view) const;

 private:
  WizardView& view_;
  std::map<std::string, ControlState, std::less<>> controls_;
  std::map<std::string, std::vector<ListRow>, std::less<>> lists_;
  std::map<std::string, int, std::less<>> scrolledTo_;
  std::int64_t progressMax_ = 100, progress_ = 0;
  std::vector<std::string> logLines_;
  std::map<std::string, RunningTimer, std::less<>> timers_;
};

}  // namespace vq
