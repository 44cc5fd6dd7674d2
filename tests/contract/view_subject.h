#pragma once
// What the view contract suite needs from each window besides the WizardView
// interface: every state a call can change, read back from the window's own
// controls (a widget, a native control), never from a copy the view keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/controls.h"
#include "install/wizard_view.h"

namespace vq::test {

// One control as the window shows it.
struct ShownControl {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false, enabled = false, checked = false;
  std::string text;   // a label's, edit's, button's text; the radio group's caption
  int selected = -1;  // a combo box's or the radio group's selected item
  std::optional<Rgb> textColour;
  std::optional<Rgb> background;  // an edit's; nothing: the platform's
};

class ViewSubject {
 public:
  virtual ~ViewSubject() = default;
  // The window, built fresh for each test; every control at its design place.
  virtual WizardView& view() = 0;
  virtual ShownControl Control(std::string_view name) = 0;
  // A list's rows: caption, the shown columns' texts (and the hidden ones), picture.
  virtual std::vector<ListRow> Rows(std::string_view list) = 0;
  virtual std::int64_t ProgressMax() = 0;
  virtual std::int64_t Progress() = 0;
  virtual std::vector<std::string> LogLines() = 0;
  virtual bool TimerRunning(std::string_view timer) = 0;
};

}  // namespace vq::test
