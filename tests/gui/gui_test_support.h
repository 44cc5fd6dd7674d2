#pragma once
// Helpers of the GUI tests: answering modal windows, recording window events.
#include <QApplication>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install/dialog_answers.h"
#include "install/wizard_view.h"
#include "wizard/window_events.h"

namespace vq::gui::test {

// A window's dialog-answer board for a test: the next showing of an id is
// handed to the test's answer once it stands open and painted.
class ModalAnswers {
 public:
  explicit ModalAnswers(WizardView& window) {
    window.SetDialogAnswers(&board_);
    board_.onShown = [this](std::string_view id) {
      const auto it = answers_.find(id);
      if (it == answers_.end() || it->second.empty()) return;
      const auto answer = std::move(it->second.front());
      it->second.pop_front();
      answer(QApplication::activeModalWidget());
    };
  }
  // `answer` gets the open window; should it leave it open, the board closes it.
  void Next(std::string_view id, std::function<void(QWidget*)> answer) {
    board_.Once(id, DialogAnswer::WhenShown());
    answers_[std::string(id)].push_back(std::move(answer));
  }
  DialogAnswers& Board() { return board_; }

 private:
  DialogAnswers board_;
  std::map<std::string, std::deque<std::function<void(QWidget*)>>, std::less<>> answers_;
};

// Records what the window reports, and answers the key filters from a rule.
class RecordingEvents final : public WindowEvents {
 public:
  std::vector<std::string> clicks, edits, toggles, currencies, timers;
  std::vector<int> regions;
  std::vector<std::pair<std::string, int>> listClicks;
  struct Key {
    int key;
    bool ctrl, alt;
  };
  std::vector<Key> keys;
  std::function<bool(std::string_view, char16_t)> keyRule = [](std::string_view, char16_t) { return true; };

  void Clicked(std::string_view control) override { clicks.emplace_back(control); }
  void TextEdited(std::string_view control, std::string_view text) override {
    edits.push_back(std::string(control) + "=" + std::string(text));
  }
  void CheckToggled(std::string_view control, bool checked) override {
    toggles.push_back(std::string(control) + (checked ? "=1" : "=0"));
  }
  void CurrencyChosen(std::string_view code) override { currencies.emplace_back(code); }
  void RegionClicked(int index) override { regions.push_back(index); }
  void ListClicked(std::string_view list, int row) override {
    listClicks.emplace_back(std::string(list), row);
  }
  void KeyDown(int virtualKey, bool ctrl, bool alt) override { keys.push_back({virtualKey, ctrl, alt}); }
  bool KeyPress(std::string_view control, char16_t character) override { return keyRule(control, character); }
  void Timer(std::string_view timer) override { timers.emplace_back(timer); }
  void Closing() override { ++closings; }
  int closings = 0;
};

}  // namespace vq::gui::test
