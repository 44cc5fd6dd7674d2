#pragma once
// The place and look of every control as the controller last set it, kept in
// step with the view. Every look-up goes through At(), which throws
// std::logic_error naming the control when the name is not in the control
// table, so a misspelt name fails at once instead of adding a control.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "install/controls.h"
#include "install/wizard_view.h"

namespace vq {

// Where a control is and how it shows, as the controller last set it.
struct ControlState {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::string text;
  Colour colour = Colour::Default;
};

class ControlBoard {
 public:
  // Every control of the table at its design place; the currency box shows its first item.
  explicit ControlBoard(WizardView& view);

  // Called when the controller changes a text or a tick, after the state and
  // before the view: the wizard's form follows the controls through these.
  std::function<void(std::string_view name, const std::string& text)> textChanged;
  std::function<void(std::string_view name, bool checked)> checkChanged;

  ControlState& At(std::string_view name);
  const ControlState& At(std::string_view name) const;

  // Each changes the state and tells the view.
  void Show(std::string_view name, bool visible);
  void Enable(std::string_view name, bool enabled);
  void MoveBy(std::string_view name, int dy);
  void MoveAll(const std::vector<std::string>& names, int dy);
  // width/height < 0 keep the size.
  void PlaceAt(std::string_view name, int left, int top, int width = -1, int height = -1);
  void SetText(std::string_view name, const std::string& text);
  void SetColour(std::string_view name, Colour colour);
  void SetChecked(std::string_view name, bool checked);
  // "next >>>" and "close" appear at the install button's place, enabled.
  void ShowAtInstallPlace(std::string_view name);

 private:
  WizardView& view_;
  std::map<std::string, ControlState, std::less<>> controls_;
};

}  // namespace vq
