/*
 * Turns the window's reports, which name controls by string, into calls on the wizard controller.
 * Clicks go through a table of member-function pointers, typed characters through the key filter
 * in the control's design, and the other reports straight to a handler. The held Wizard reference
 * is the only state, so the wizard must outlive the object.
 */
#include "wizard/controller_events.h"

#include <utility>

#include "install/controls.h"

namespace vq::gui {

StartOutcome RunFormCreate(Wizard& wizard) { return wizard.FormCreate(); }

void ControllerEvents::Clicked(std::string_view control) {
  using Handler = void (Wizard::*)();
  // A clickable control needs a row here: a click whose name matches no row is dropped without any
  // sign.
  static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
      {ctl::InstallButon, &Wizard::InstallButonClick},
      {ctl::Dalej1, &Wizard::Dalej1Click},
      {ctl::Dalej2, &Wizard::Dalej2Click},
      {ctl::Dalej3, &Wizard::Dalej3Click},
      {ctl::Dalej4, &Wizard::Dalej4Click},
      {ctl::wstecz1, &Wizard::wstecz1Click},
      {ctl::wstecz2, &Wizard::wstecz2Click},
      {ctl::ExitButton, &Wizard::ExitButtonClick},
      {ctl::Label1, &Wizard::Label1Click},
      {ctl::lblRun, &Wizard::lblRunClick},
      {ctl::Label25, &Wizard::Label25Click},
      {ctl::lblPP, &Wizard::lblPPClick},
      {ctl::Image3, &Wizard::Image3Click},
      {ctl::SuggestBtn, &Wizard::SuggestBtnClick},
      {ctl::Zaznaczwszystko1, &Wizard::Zaznaczwszystko1Click},
      {ctl::Odznaczwszystko1, &Wizard::Odznaczwszystko1Click},
      {ctl::Button1, &Wizard::Button1Click},
      {ctl::Button3, &Wizard::Button3Click},
  };
  for (const auto& [name, handler] : kHandlers) {
    if (name == control) {
      (wizard_.*handler)();
      // One click runs at most one handler, the first whose name matches.
      return;
    }
  }
}

void ControllerEvents::TextEdited(std::string_view control, std::string_view text) {
  wizard_.TextEdited(control, text);
}

// The controller runs the box's own click handler (cbProxyClick, cbCreate) itself.
void ControllerEvents::CheckToggled(std::string_view control, bool checked) {
  wizard_.CheckToggled(control, checked);
}

void ControllerEvents::CurrencyChosen(std::string_view code) { wizard_.CurrencyChosen(code); }

void ControllerEvents::RegionClicked(int index) { wizard_.rgRegionClick(index); }

// A click in either list toggles the selected row of the group list.
void ControllerEvents::ListClicked(std::string_view list, int row) {
  // The row has to reach the wizard before the click handler, which takes no row argument. A click
  // in another list passes no row on.
  if (list == ctl::ListaInwestycji) wizard_.GroupRowSelected(row);
  wizard_.ListaInwestycjiClick();
}

void ControllerEvents::KeyDown(int virtualKey, bool ctrl, bool alt) {
  wizard_.FormKeyDown(virtualKey, ctrl, alt);
}

bool ControllerEvents::KeyPress(std::string_view control, char16_t character) {
  const ControlDesign* design = FindControlDesign(control);
  // A control without a design entry counts as unfiltered, so a null lookup ends in the None case
  // and the character is let through.
  switch (design ? design->keys : KeyFilter::None) {
    case KeyFilter::Phone:
      return Wizard::Edit4KeyPress(character);
    case KeyFilter::Proxy:
      return Wizard::edtProxyKeyPress(character);
    case KeyFilter::None:
      break;
  }
  return true;
}

void ControllerEvents::Timer(std::string_view timer) { wizard_.OnTimer(timer); }

void ControllerEvents::Closing() { wizard_.FormClose(); }

}  // namespace vq::gui
