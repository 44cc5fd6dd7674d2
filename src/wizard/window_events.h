#pragma once
// What the wizard window reports of the user's doing. The window decides
// nothing itself: the controller behind this interface answers every event.
#include <string_view>

namespace vq::gui {

class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Buttons, clickable labels and pictures, popup menu items, by control name
  // ("InstallButon", "Label1", "Image3", "Zaznaczwszystko1", ...).
  virtual void Clicked(std::string_view control) = 0;
  virtual void TextEdited(std::string_view control, std::string_view text) = 0;
  virtual void CheckToggled(std::string_view control, bool checked) = 0;
  virtual void CurrencyChosen(std::string_view code) = 0;
  virtual void RegionClicked(int index) = 0;
  // A click on a row of "ListaInwestycji" or "Pobieram".
  virtual void ListClicked(std::string_view list, int row) = 0;
  // Every key the window sees, before the focused control (Windows key codes).
  virtual void KeyDown(int virtualKey, bool ctrl, bool alt) = 0;
  // A character typed into an edit; false drops it. Enter (13) that is
  // dropped moves the focus on.
  virtual bool KeyPress(std::string_view control, char16_t character) = 0;
  virtual void Timer(std::string_view timer) = 0;
  // The window is closing (its frame, or Close): the controller ends the run.
  virtual void Closing() = 0;
};

}  // namespace vq::gui
