#include "wizard/controller_events.h"

#include <utility>

#include "install/controls.h"
#include "wizard/wizard_window.h"

namespace vq::gui {

StartOutcome RunFormCreate(Wizard& wizard, WizardWindow&) { return wizard.FormCreate(); }

void ControllerEvents::Clicked(std::string_view control) {
  using Handler = void (Wizard::*)();
  static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
      {"InstallButon", &Wizard::InstallButonClick},
      {"Dalej1", &Wizard::Dalej1Click},
      {"Dalej2", &Wizard::Dalej2Click},
      {"Dalej3", &Wizard::Dalej3Click},
      {"Dalej4", &Wizard::Dalej4Click},
      {"wstecz1", &Wizard::wstecz1Click},
      {"wstecz2", &Wizard::wstecz2Click},
      {"ExitButton", &Wizard::ExitButtonClick},
      {"Label1", &Wizard::Label1Click},
      {"lblRun", &Wizard::lblRunClick},
      {"Label25", &Wizard::Label25Click},
      {"lblPP", &Wizard::lblPPClick},
      {"Image3", &Wizard::Image3Click},
      {"SuggestBtn", &Wizard::SuggestBtnClick},
      {"Zaznaczwszystko1", &Wizard::Zaznaczwszystko1Click},
      {"Odznaczwszystko1", &Wizard::Odznaczwszystko1Click},
      {"Button1", &Wizard::Button1Click},
      {"Button3", &Wizard::Button3Click},
  };
  for (const auto& [name, handler] : kHandlers) {
    if (name == control) {
      (wizard_.*handler)();
      return;
    }
  }
}

void ControllerEvents::TextEdited(std::string_view control, std::string_view text) {
  wizard_.TextEdited(control, text);
}

// The controller runs the box's own click handler (cbProxyClick, cbCreate) itself.
void ControllerEvents::CheckToggled(std::string_view control, bool checked) { wizard_.CheckToggled(control, checked); }

void ControllerEvents::CurrencyChosen(std::string_view code) { wizard_.CurrencyChosen(code); }

void ControllerEvents::RegionClicked(int index) { wizard_.rgRegionClick(index); }

// A click in either list toggles the selected row of the group list.
void ControllerEvents::ListClicked(std::string_view list, int row) {
  if (list == "ListaInwestycji") wizard_.GroupRowSelected(row);
  wizard_.ListaInwestycjiClick();
}

void ControllerEvents::KeyDown(int virtualKey, bool ctrl, bool alt) { wizard_.FormKeyDown(virtualKey, ctrl, alt); }

bool ControllerEvents::KeyPress(std::string_view control, char16_t character) {
  return control == "edtTel" ? Wizard::Edit4KeyPress(character) : Wizard::edtProxyKeyPress(character);
}

void ControllerEvents::Timer(std::string_view timer) { wizard_.OnTimer(timer); }

}  // namespace vq::gui
