#pragma once
// Passes what the user does in the window on to the wizard controller's handlers.
#include "install/wizard.h"
#include "wizard/window_events.h"

namespace vq::gui {

// Start-up of a window's program: the controller's FormCreate.
StartOutcome RunFormCreate(Wizard& wizard);

class ControllerEvents final : public WindowEvents {
 public:
  explicit ControllerEvents(Wizard& wizard) : wizard_(wizard) {}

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
  Wizard& wizard_;
};

}  // namespace vq::gui
