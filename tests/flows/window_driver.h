#pragma once
// What the flow table asks of a window: do what a user does (click, type,
// press a key, pick a row, a region or a menu item, ask the window to close)
// and read what the window shows. A window joins the flow table with one
// driver file; the table itself knows no toolkit.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "install/wizard_view.h"
#include "wizard/window_events.h"

namespace vq::test {

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // The window, built fresh; what the controller draws on and where the
  // user's doing is reported.
  virtual WizardView& view() = 0;
  virtual void SetEvents(gui::WindowEvents* events) = 0;
  // Shows the window and waits (bounded) until it stands on the screen.
  virtual bool Show() = 0;

  // ---- a user's doing ----
  virtual void Click(std::string_view control) = 0;  // a button, label, picture, check box
  virtual void Type(std::string_view control, std::string_view text) = 0;  // into an edit, key by key
  // A key with the focus in `control` (a letter, digit, Enter...; Windows key codes).
  virtual void Key(std::string_view control, int virtualKey, bool ctrl, bool alt) = 0;
  virtual void ClickRow(std::string_view list, int row) = 0;
  virtual void ChooseItem(std::string_view control, int index) = 0;  // a region, a currency
  virtual void ChooseMenuItem(std::string_view item) = 0;            // "Zaznaczwszystko1", ...
  // A close request from outside (the frame's close button, Alt+F4), as the system delivers it.
  virtual void RequestClose() = 0;

  // ---- what the window shows ----
  virtual bool Shown(std::string_view control) = 0;
  // Within the client area (a control waiting below it is not).
  virtual bool InView(std::string_view control) = 0;
  virtual std::pair<int, int> Place(std::string_view control) = 0;
  virtual std::pair<int, int> Size(std::string_view control) = 0;
  virtual std::string Text(std::string_view control) = 0;
  virtual bool Checked(std::string_view control) = 0;
  virtual int Selected(std::string_view control) = 0;
  virtual bool TextIsRed(std::string_view control) = 0;
  virtual std::vector<ListRow> Rows(std::string_view list) = 0;
  // The licence agreement, while it stands open: "Yes" is chosen.
  virtual bool LicenceShowsYes() = 0;
  virtual bool Closing() = 0;
  // How many times the window said that it closed (the program ends).
  virtual int ClosedCount() = 0;

  // Lets the window run until `done` holds or `limitMs` passed; whether it held.
  virtual bool RunUntil(const std::function<bool()>& done, int limitMs) = 0;
};

}  // namespace vq::test
