#pragma once
// Helpers of the GUI tests: answering modal windows, recording window events.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "wizard/window_events.h"

namespace vq::gui::test {

// Runs `answer` on the next modal window that comes up (the one that is not
// `except`), from the event loop the modal window runs.
inline void AnswerNextModal(std::function<void(QWidget*)> answer, QWidget* except = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer), except] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == except || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
}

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
