#include "install/control_board.h"

#include <stdexcept>

namespace vq {

ControlBoard::ControlBoard(WizardView& view) : view_(view) {
  for (const auto& design : WizardControls()) {
    ControlState s;
    s.left = design.left;
    s.top = design.top;
    s.width = design.width;
    s.height = design.height;
    s.visible = design.visible;
    s.enabled = design.enabled;
    s.checked = design.checked;
    s.text = design.text;
    controls_[design.name] = s;
  }
  At(ctl::cbCUR).text = CurrencyItems()[0];
}

ControlState& ControlBoard::At(std::string_view name) {
  const auto it = controls_.find(name);
  if (it == controls_.end())
    throw std::logic_error("no control \"" + std::string(name) + "\" in the control table");
  return it->second;
}

const ControlState& ControlBoard::At(std::string_view name) const {
  return const_cast<ControlBoard&>(*this).At(name);
}

void ControlBoard::Show(std::string_view name, bool visible) {
  At(name).visible = visible;
  view_.SetVisible(name, visible);
}

void ControlBoard::Enable(std::string_view name, bool enabled) {
  At(name).enabled = enabled;
  view_.SetEnabled(name, enabled);
}

void ControlBoard::MoveBy(std::string_view name, int dy) {
  auto& c = At(name);
  c.top += dy;
  view_.PlaceAt(name, c.left, c.top);
}

void ControlBoard::MoveAll(const std::vector<std::string>& names, int dy) {
  for (const auto& n : names) MoveBy(n, dy);
}

void ControlBoard::PlaceAt(std::string_view name, int left, int top, int width, int height) {
  auto& c = At(name);
  c.left = left;
  c.top = top;
  if (width >= 0) c.width = width;
  if (height >= 0) c.height = height;
  view_.PlaceAt(name, left, top, width, height);
}

void ControlBoard::SetText(std::string_view name, const std::string& text) {
  At(name).text = text;
  if (textChanged) textChanged(name, text);
  view_.SetText(name, text);
}

void ControlBoard::SetColour(std::string_view name, Colour colour) {
  At(name).colour = colour;
  view_.SetTextColour(name, colour);
}

void ControlBoard::SetChecked(std::string_view name, bool checked) {
  At(name).checked = checked;
  if (checkChanged) checkChanged(name, checked);
  view_.SetChecked(name, checked);
}

void ControlBoard::ShowAtInstallPlace(std::string_view name) {
  PlaceAt(name, kNextLeft, kNextTop);
  Enable(name, true);
  Show(name, true);
}

}  // namespace vq
