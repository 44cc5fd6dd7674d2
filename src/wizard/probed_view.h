#pragma once
// A WizardView around any window that tells the stall probe which phase the
// run is in, from the calls it passes on: the pages shown, the clicks the
// window reports, the log's "Thread Start" and every modal window. It stands
// between the controller and the window both ways (WizardView down,
// WindowEvents up), so each window supplies only its heartbeat.
#include <map>
#include <string>

#include "install/wizard_view.h"
#include "wizard/window_events.h"

namespace vq::gui {

class StallProbe;

class ProbedView final : public WizardView, public WindowEvents {
 public:
  // `probe` may be null: everything passes on unmeasured.
  ProbedView(WizardView& window, StallProbe* probe);
  // Where the window's reports go on to (the controller's events).
  void SetEvents(WindowEvents* events) { events_ = events; }

  // ---- WizardView ----
  void SetVisible(std::string_view control, bool visible) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void PlaceAt(std::string_view control, int left, int top, int width = -1, int height = -1) override;
  void SetText(std::string_view control, std::string_view text) override;
  void SetTextColour(std::string_view control, Colour colour) override;
  void SetBackground(std::string_view control, Colour colour) override;
  void SetChecked(std::string_view control, bool checked) override;
  void SelectItem(std::string_view control, int index) override;
  void SelectAllText(std::string_view control) override;
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void Repaint() override;
  void ListReset(std::string_view list, const std::vector<ListRow>& rows) override;
  void ListRowChanged(std::string_view list, int index, const ListRow& row) override;
  void ListScrollTo(std::string_view list, int index) override;
  void LogLineAdded(std::string_view line) override;
  bool ShowLicence() override;
  void ShowPrivacyPolicy() override;
  void ShowUpdateNotice() override;
  std::optional<std::string> PickFolder(std::string_view title) override;
  std::optional<std::string> AskSaveFile(std::string_view proposedName, std::string_view extension,
                                         std::string_view filter) override;
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void StartTimer(std::string_view timer, int intervalMs) override;
  void StopTimer(std::string_view timer) override;
  void HideTaskbarButton() override;
  bool ProcessPendingEvents() override;
  void RunInUiThread(const std::function<void()>& work) override;
  void Close() override;

  // ---- WindowEvents ----
  void Clicked(std::string_view control) override;
  void TextEdited(std::string_view control, std::string_view text) override;
  void CheckToggled(std::string_view control, bool checked) override;
  void CurrencyChosen(std::string_view code) override;
  void RegionClicked(int index) override;
  void ListClicked(std::string_view list, int row) override;
  void KeyDown(int virtualKey, bool ctrl, bool alt) override;
  bool KeyPress(std::string_view control, char16_t character) override;
  void Timer(std::string_view timer) override;
  void Closing() override;

 private:
  struct Shown {
    bool visible, enabled;
  };
  // True while a button that waits for the user stands usable.
  bool AButtonWaits() const;

  WizardView& window_;
  StallProbe* probe_;
  WindowEvents* events_ = nullptr;
  std::map<std::string, Shown, std::less<>> waiting_;  // the buttons that wait for the user
};

}  // namespace vq::gui
