#pragma once
// The tests' recording view as a subject of the view contract: its "window"
// is the state it records. A window is built at its design place, so the
// subject paints the design into the view first, as a fresh board would.
#include <string>

#include "install/control_board.h"
#include "recording_view.h"
#include "view_subject.h"

namespace vq::test {

class RecordingViewSubject final : public ViewSubject {
 public:
  RecordingViewSubject() {
    RecordingView unused;
    ControlBoard(unused).Replay(view_);
  }
  WizardView& view() override { return view_; }

  ShownControl Control(std::string_view name) override {
    const ControlDesign& design = *FindControlDesign(name);
    const ViewControl& c = view_.Control(std::string(name));
    ShownControl shown;
    shown.left = c.left;
    shown.top = c.top;
    shown.width = c.width >= 0 ? c.width : design.width;
    shown.height = c.height >= 0 ? c.height : design.height;
    shown.visible = c.visible;
    shown.enabled = c.enabled;
    shown.checked = c.checked;
    shown.text = c.text;
    shown.selected = c.selectedItem;
    shown.textColour = ColourValue(c.colour == Colour::Default ? design.textColour : c.colour);
    shown.background = ColourValue(c.background);
    return shown;
  }
  std::vector<ListRow> Rows(std::string_view list) override { return view_.lists[std::string(list)]; }
  std::int64_t ProgressMax() override { return view_.progressMax; }
  std::int64_t Progress() override { return view_.progress; }
  std::vector<std::string> LogLines() override { return view_.log; }
  bool TimerRunning(std::string_view timer) override { return view_.timers[std::string(timer)]; }

 private:
  RecordingView view_;
};

}  // namespace vq::test
