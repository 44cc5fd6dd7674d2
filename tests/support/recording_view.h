#pragma once
// A WizardView that keeps each control's state and answers dialogs from a
// script, for controller tests without a window.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/wizard_view.h"

namespace vq::test {

struct ViewControl {
  int left = 0, top = 0;
  bool visible = true, enabled = true, checked = false;
  std::string text;
  Colour colour = Colour::Default, background = Colour::Default;
  int selectedItem = -1;
  bool placed = false;
};

class RecordingView : public WizardView {
 public:
  void SetVisible(std::string_view control, bool visible) override {
    controls_[std::string(control)].visible = visible;
  }
  void SetEnabled(std::string_view control, bool enabled) override {
    controls_[std::string(control)].enabled = enabled;
  }
  void PlaceAt(std::string_view control, int left, int top, int, int) override {
    auto& c = controls_[std::string(control)];
    c.left = left;
    c.top = top;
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
    auto& rows = lists[std::string(list)];
    if (index >= 0 && static_cast<std::size_t>(index) < rows.size())
      rows[static_cast<std::size_t>(index)] = row;
  }
  void ListScrollTo(std::string_view, int index) override { scrolledTo = index; }
  void LogLineAdded(std::string_view line) override { log.emplace_back(line); }
  bool ShowLicence() override {
    ++licenceShown;
    return licenceAnswer;
  }
  void ShowPrivacyPolicy() override { ++privacyShown; }
  void ShowUpdateNotice() override { ++updateNoticeShown; }
  std::optional<std::string> PickFolder(std::string_view) override { return folderAnswer; }
  std::optional<std::string> AskSaveFile(std::string_view, std::string_view, std::string_view) override {
    return saveAnswer;
  }
  void ShowMessage(std::string_view id, std::string_view text, MessageKind) override {
    messages.emplace_back(std::string(id) + ":" + std::string(text));
    messageIds.emplace_back(id);
  }
  bool AskYesNo(std::string_view id, std::string_view, std::string_view) override {
    messageIds.emplace_back(id);
    const auto it = answers.find(std::string(id));
    return it != answers.end() && it->second;
  }
  void StartTimer(std::string_view timer, int) override { timers[std::string(timer)] = true; }
  void StopTimer(std::string_view timer) override { timers[std::string(timer)] = false; }
  void HideTaskbarButton() override { ++taskbarHidden; }
  bool ProcessPendingEvents() override {
    ++pendingEvents;
    return !closed;
  }
  void RunInUiThread(const std::function<void()>& work) override { work(); }
  void Close() override { closed = true; }

  const ViewControl& Control(const std::string& name) { return controls_[name]; }

  // Script and record.
  bool licenceAnswer = true;
  std::optional<std::string> folderAnswer, saveAnswer;
  std::map<std::string, bool> answers;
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
