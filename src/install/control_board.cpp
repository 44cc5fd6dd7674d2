/*
 * Holds the wizard's display state beside the window, so that a window can be painted again from
 * memory. The constructor fills the state from the design table, setters store a change and then
 * pass it to the view, and Replay sends the stored state to whichever view it is given. Controls,
 * list rows, scroll positions and timers sit in separate maps keyed by name; control and list
 * names are checked against the design table, timer names are not.
 */
#include "install/control_board.h"

#include <stdexcept>

namespace vq {

// Nothing is sent to the view here, so a new window shows the design state through Replay. The
// view is held by reference and must outlive the board.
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
    s.colour = design.textColour;
    s.background = design.background;
    s.selected = design.selected;
    // A radio group is left out because its text is its caption: rgRegion keeps "Select your
    // region", while cbCUR with item 0 gets "EUR". cbLanguage has no items and keeps its empty
    // text.
    if (design.items && design.kind == ControlKind::ComboBox && design.selected >= 0)
      s.text = (*design.items)[static_cast<std::size_t>(design.selected)];
    controls_[design.name] = s;
    // The empty entry makes the name known to ListOf, which throws for a list that was not created
    // here.
    if (design.kind == ControlKind::ListView) lists_[design.name];
  }
}

ControlState& ControlBoard::At(std::string_view name) {
  const auto it = controls_.find(name);
  if (it == controls_.end())
    throw std::logic_error("no control \"" + std::string(name) + "\" in the control table");
  return it->second;
}

const ControlState& ControlBoard::At(std::string_view name) const {
  // The other overload only looks the name up, so casting const away changes nothing in the board.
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
  // Moves add up, so a page must be moved once per change: edtPort at 511 goes to 161 with dy
  // -350, and a second such move would put it at -189.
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
  // Called even when the text is the same as before; an unset callback is skipped, since calling
  // an empty std::function throws.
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

void ControlBoard::SetBackground(std::string_view name, Colour colour) {
  At(name).background = colour;
  view_.SetBackground(name, colour);
}

void ControlBoard::ItemChosen(std::string_view name, int index) {
  auto& c = At(name);
  // The design cannot be null here: At has already thrown for a name outside the table that
  // FindControlDesign searches.
  const ControlDesign* design = FindControlDesign(name);
  if (!design->items || index < 0 || static_cast<std::size_t>(index) >= design->items->size())
    throw std::logic_error("no item " + std::to_string(index) + " in \"" + std::string(name) + "\"");
  c.selected = index;
  if (design->kind == ControlKind::ComboBox) {
    c.text = (*design->items)[static_cast<std::size_t>(index)];
    if (textChanged) textChanged(name, c.text);
  }
}

void ControlBoard::SelectItem(std::string_view name, int index) {
  // Recording comes first, so an index out of range throws before the view hears of it.
  ItemChosen(name, index);
  view_.SelectItem(name, index);
}

void ControlBoard::SelectAllText(std::string_view name) {
  // The result is dropped; the call is there to throw on an unknown name.
  At(name);
  view_.SelectAllText(name);
}

void ControlBoard::ShowAtInstallPlace(std::string_view name) {
  // The button is placed before it is shown, so it does not appear first at its design place:
  // Dalej2 goes from top 621 to 271.
  PlaceAt(name, kNextLeft, kNextTop);
  Enable(name, true);
  Show(name, true);
}

}  // namespace vq

namespace vq {

namespace {
std::vector<ListRow>& ListOf(std::map<std::string, std::vector<ListRow>, std::less<>>& lists,
                             std::string_view list) {
  const auto it = lists.find(list);
  if (it == lists.end()) throw std::logic_error("no list \"" + std::string(list) + "\" in the control table");
  return it->second;
}
}  // namespace

void ControlBoard::ListReset(std::string_view list, const std::vector<ListRow>& rows) {
  ListOf(lists_, list) = rows;
  // The old scroll position belonged to the replaced rows; kept, it would make Replay scroll the
  // new ones.
  scrolledTo_.erase(std::string(list));
  view_.ListReset(list, rows);
}

// A row past the end grows the list, as the window's list does.
void ControlBoard::ListRowChanged(std::string_view list, int index, const ListRow& row) {
  auto& rows = ListOf(lists_, list);
  // A negative index is dropped without telling the view, but an unknown list name has already
  // thrown.
  if (index < 0) return;
  // Index 4 on a list of two rows grows it to five, with rows 2 and 3 left as default rows.
  if (rows.size() <= static_cast<std::size_t>(index)) rows.resize(static_cast<std::size_t>(index) + 1);
  rows[static_cast<std::size_t>(index)] = row;
  view_.ListRowChanged(list, index, row);
}

void ControlBoard::ListScrollTo(std::string_view list, int index) {
  ListOf(lists_, list);
  scrolledTo_[std::string(list)] = index;
  view_.ListScrollTo(list, index);
}

const std::vector<ListRow>& ControlBoard::Rows(std::string_view list) const {
  return ListOf(const_cast<ControlBoard&>(*this).lists_, list);
}

void ControlBoard::SetProgressMax(std::int64_t maximum) {
  progressMax_ = maximum;
  view_.SetProgressMax(maximum);
}

void ControlBoard::SetProgress(std::int64_t position) {
  progress_ = position;
  view_.SetProgress(position);
}

void ControlBoard::AddLogLine(std::string_view line) {
  logLines_.emplace_back(line);
  view_.LogLineAdded(line);
}

void ControlBoard::StartTimer(std::string_view timer, int intervalMs) {
  // Starting a timer that is already held replaces its interval instead of adding a second one.
  timers_[std::string(timer)].intervalMs = intervalMs;
  view_.StartTimer(timer, intervalMs);
}

void ControlBoard::StopTimer(std::string_view timer) {
  timers_.erase(std::string(timer));
  view_.StopTimer(timer);
}

void ControlBoard::Replay(WizardView& view) const {
  for (const auto& design : WizardControls()) {
    const ControlState& c = At(design.name);
    // A natural size (0) stays the view's own.
    view.PlaceAt(design.name, c.left, c.top, c.width > 0 ? c.width : -1, c.height > 0 ? c.height : -1);
    // A combo box's text is its selected item, which SelectItem shows.
    if (design.kind != ControlKind::ComboBox) view.SetText(design.name, c.text);
    view.SetTextColour(design.name, c.colour);
    view.SetBackground(design.name, c.background);
    if (design.kind == ControlKind::CheckBox) view.SetChecked(design.name, c.checked);
    if (c.selected >= 0) view.SelectItem(design.name, c.selected);
    view.SetEnabled(design.name, c.enabled);
    view.SetVisible(design.name, c.visible);
  }
  // Rows go before scroll positions, which refer to them, and the progress maximum goes before the
  // position measured against it.
  for (const auto& [list, rows] : lists_) view.ListReset(list, rows);
  for (const auto& [list, index] : scrolledTo_) view.ListScrollTo(list, index);
  view.SetProgressMax(progressMax_);
  view.SetProgress(progress_);
  for (const auto& line : logLines_) view.LogLineAdded(line);
  for (const auto& [timer, running] : timers_) view.StartTimer(timer, running.intervalMs);
}

}  // namespace vq
