#pragma once
// The wizard drawn on a terminal: messages on standard error, a progress bar
// and per-row status lines when standard error is a terminal, plain lines
// otherwise; dialogs answered from the dialog-answer board the command line's
// options fill, a question without an answer on the terminal.
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/ui_thread_relay.h"
#include "install/wizard_view.h"

namespace vq {

class TerminalView : public WizardView {
 public:
  // `verbose`: the on-screen log's lines too.
  explicit TerminalView(bool verbose);

  void SetVisible(std::string_view control, bool visible) override;
  void SetEnabled(std::string_view, bool) override {}
  void PlaceAt(std::string_view, int, int, int, int) override {}
  void SetText(std::string_view control, std::string_view text) override;
  void SetTextColour(std::string_view control, Colour colour) override;
  void SetBackground(std::string_view, Colour) override {}
  void SetChecked(std::string_view, bool) override {}
  void SelectItem(std::string_view, int) override {}
  void SelectAllText(std::string_view) override {}
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void Repaint() override {}
  void ListReset(std::string_view list, const std::vector<ListRow>& rows) override;
  void ListRowChanged(std::string_view list, int index, const ListRow& row) override;
  void ListScrollTo(std::string_view, int) override {}
  void LogLineAdded(std::string_view line) override;
  bool ShowLicence() override;
  void ShowPrivacyPolicy() override {}
  void ShowUpdateNotice() override;
  std::optional<std::string> PickFolder(std::string_view title) override;
  std::optional<std::string> AskSaveFile(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void StartTimer(std::string_view, int) override {}
  void StopTimer(std::string_view) override {}
  void HideTaskbarButton() override {}
  bool ProcessPendingEvents() override;
  void RunInUiThread(const std::function<void()>& work) override;
  void Close() override;

  // Runs hand-offs queued by other threads until `done` holds or the window closes.
  void PumpUntil(const std::function<bool()>& done);
  bool Closed() const { return closed_; }

 private:
  void EndProgressLine();

  bool verbose_;
  bool tty_;
  UiThreadRelay relay_;  // polled: the terminal has no loop to wake
  std::int64_t progressMax_ = 0;
  bool progressShown_ = false;
  std::map<std::string, std::string> lastRowStatus_;
  std::atomic<bool> closed_{false};
};

}  // namespace vq
