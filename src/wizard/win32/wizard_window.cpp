#include "wizard/win32/wizard_window.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/user_interface.h"
#include "platform/win32/wide.h"
#include "wizard/picture_table.h"
#include "wizard/win32/control_text.h"
#include "wizard/win32/dialogs.h"

namespace vq::wingui {

namespace {

constexpr const char* kShutdownReason = "Installation in progress";

constexpr int kRowPictures = gui::kGreenPlus + 1;
constexpr int kFirstMenuId = 0x7001;

// Whether a list has the group menu as its context menu.
bool HasMenu(std::string_view list) {
  for (const auto& entry : WizardMenuItems()) {
    if (list == entry.owner) return true;
  }
  return false;
}
constexpr UINT_PTR kChildSubclass = 1;
constexpr UINT_PTR kHeartbeatTimer = 0x7F00;  // far from the design timers' ids

COLORREF ColourOf(Colour colour, COLORREF fallback) {
  const auto rgb = ColourValue(colour);
  return rgb ? RGB(rgb->red, rgb->green, rgb->blue) : fallback;
}

bool IsLabel(const ControlDesign& d) {
  return d.kind == ControlKind::Label || d.kind == ControlKind::LinkLabel;
}

// A copy of a picture at another size, for the lists' image list.
HBITMAP ScaledCopy(const Picture& picture, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!copy) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, copy);
  picture.Draw(dc, 0, 0, size, size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return copy;
}

}  // namespace

WizardWindow::WizardWindow(int dpi) {
  scale_.dpi = dpi > 0 ? dpi : SystemDpi();
  grey_ = CreateSolidBrush(ColourOf(Colour::Grey, 0));
  white_ = CreateSolidBrush(RGB(255, 255, 255));
  Build();
  HWND target = window_;
  relay_ = std::make_unique<UiThreadRelay>([target] { PostMessageW(target, kHandOffMessage, 0, 0); });
  FollowScale();
}

WizardWindow::~WizardWindow() {
  if (relay_) relay_->WindowGone();
  licence_.reset();
  privacy_.reset();
  update_.reset();
  if (shutdownBlocked_) ShutdownBlockReasonDestroy(window_);
  if (window_) DestroyWindow(window_);
  if (owner_) DestroyWindow(owner_);
  if (groupMenu_) DestroyMenu(groupMenu_);
  for (HBITMAP picture : menuPictures_) DeleteObject(picture);
  if (rowPictures_) ImageList_Destroy(rowPictures_);
  for (auto& [file, icon] : icons_) {
    if (icon) DestroyIcon(icon);
  }
  for (auto* fonts : {&labelFonts_, &controlFonts_}) {
    for (auto& [style, font] : *fonts) DeleteObject(font);
  }
  if (statusFont_) DeleteObject(statusFont_);
  DeleteObject(grey_);
  DeleteObject(white_);
}

void WizardWindow::CreateFonts() {
  for (auto* fonts : {&labelFonts_, &controlFonts_}) {
    for (auto& [style, font] : *fonts) DeleteObject(font);
    fonts->clear();
  }
  for (unsigned style = 0; style < 8; ++style) {
    labelFonts_[style] = MakeFont(kTahoma, style, scale_);
    controlFonts_[style] = MakeFont(kSansSerif, style, scale_);
  }
}

HFONT WizardWindow::FontFor(const ControlDesign& design) const {
  const bool label = IsLabel(design);
  return (label ? labelFonts_ : controlFonts_).at(design.font & 7u);
}

void WizardWindow::Build() {
  CreateFonts();
  // The owner carries the one taskbar button; it has no size of its own.
  owner_ = CreateTargetWindow(this, 0, WS_POPUP, L"Instalator", nullptr, 0, 0);
  window_ = CreateTargetWindow(this, WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT,
                               WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, L"Setup", owner_, 100, 100);
  SetWindowPos(window_, nullptr, 0, 0, scale_(kWindowWidth), scale_(kWindowHeight),
               SWP_NOMOVE | SWP_NOZORDER);
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  rowPictures_ = ImageList_Create(scale_(16), scale_(16), ILC_COLOR32, kRowPictures, 0);
  for (int i = 0; i < kRowPictures; ++i) {
    const Picture picture(gui::RowPictureFile(i));
    HBITMAP copy = ScaledCopy(picture, scale_(16));
    ImageList_Add(rowPictures_, copy, nullptr);
    DeleteObject(copy);
  }
  int id = 1;
  for (const auto& design : WizardControls()) {
    Item item{design.name, &design, nullptr,
              RECT{design.left, design.top, design.left + design.width, design.top + design.height}};
    item.text = design.textColour;
    item.background = design.background;
    items_.push_back(item);
    items_.back().window = MakeControl(design, id++);
    FitNaturalSize(items_.back());
    ApplyPlace(items_.back());
  }
  // Children stack in the order they are made, the first in front, and the
  // tab order and a screen reader's naming of an edit by the label before it
  // follow that order, the design's. Every control but the bottom row's
  // buttons and the progress bar is clipped by those in front of it, so the
  // log view, in front of all, shows whole, and a label (drawn on the
  // backdrop) never paints over a control made before it, such as the working
  // display's line over the region group. The bottom row's buttons and the
  // progress bar share places and stack as the design has them: the one
  // painted last shows.
  static constexpr std::string_view kSharingPlaces[] = {
      ctl::ExitButton, ctl::InstallButon, ctl::wstecz1, ctl::Dalej1,  ctl::wstecz2, ctl::Dalej2,
      ctl::Progress,   ctl::Dalej3,       ctl::Dalej4,  ctl::Button1, ctl::Button3};
  const auto clip = [](HWND w) {
    SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) | WS_CLIPSIBLINGS);
  };
  for (const auto& item : items_) {
    if (std::find(std::begin(kSharingPlaces), std::end(kSharingPlaces), item.design->name) !=
        std::end(kSharingPlaces))
      continue;
    clip(item.window);
    if (item.design->kind == ControlKind::RadioGroup)
      std::for_each(regionButtons_.begin(), regionButtons_.end(), clip);
  }
  // The log view lies in front of every other control.
  SetWindowPos(Control(kFrontControl), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  groupMenu_ = CreatePopupMenu();
  int menuId = kFirstMenuId;
  for (const auto& entry : WizardMenuItems())
    AppendMenuW(groupMenu_, MF_STRING, static_cast<UINT_PTR>(menuId++), win32::Wide(entry.text).c_str());
  SetMenuPictures();
  RebuildBackdrop();
}

// Each group-menu item shows its row picture (the tick, the blank) at the
// window's scale.
void WizardWindow::SetMenuPictures() {
  std::vector<HBITMAP> pictures;
  int menuId = kFirstMenuId;
  for (const auto& entry : WizardMenuItems()) {
    pictures.push_back(ScaledCopy(Picture(gui::RowPictureFile(entry.picture)), scale_(16)));
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_BITMAP;
    item.hbmpItem = pictures.back();
    SetMenuItemInfoW(groupMenu_, static_cast<UINT>(menuId++), FALSE, &item);
  }
  for (HBITMAP old : menuPictures_) DeleteObject(old);
  menuPictures_ = std::move(pictures);
}

HWND WizardWindow::MakeControl(const ControlDesign& design, int id) {
  const RECT place =
      ScaledRect(scale_, design.left, design.top, std::max(design.width, 1), std::max(design.height, 1));
  const DWORD shown = design.visible ? WS_VISIBLE : 0;
  const DWORD disabled = design.enabled ? 0 : WS_DISABLED;
  const std::string text = design.text ? design.text : "";
  HWND control = nullptr;
  switch (design.kind) {
    case ControlKind::Label:
    case ControlKind::LinkLabel:
      control = CreateChild(WC_STATICW, text, shown | disabled | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0,
                            window_, id, place, FontFor(design));
      break;
    case ControlKind::Edit:
      control =
          CreateChild(WC_EDITW, text,
                      shown | disabled | WS_TABSTOP | ES_AUTOHSCROLL | (design.password ? ES_PASSWORD : 0),
                      WS_EX_CLIENTEDGE, window_, id, place, FontFor(design));
      if (design.password) SendMessageW(control, EM_SETPASSWORDCHAR, L'*', 0);
      break;
    case ControlKind::ComboBox:
      control = CreateChild(WC_COMBOBOXW, "", shown | disabled | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                            0, window_, id, place, FontFor(design));
      for (const auto& item : design.items ? *design.items : std::vector<std::string>{})
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::Wide(item).c_str()));
      if (design.selected >= 0) SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(design.selected), 0);
      if (design.visibleItems > 0)
        SendMessageW(control, CB_SETMINVISIBLE, static_cast<WPARAM>(design.visibleItems), 0);
      break;
    case ControlKind::RadioGroup:
      return MakeRadioGroup(design, id, place);
    case ControlKind::CheckBox:
      control = CreateChild(WC_BUTTONW, text, shown | disabled | WS_TABSTOP | BS_AUTOCHECKBOX, 0, window_, id,
                            place, FontFor(design));
      SendMessageW(control, BM_SETCHECK, design.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case ControlKind::Button:
      control = CreateChild(WC_BUTTONW, text, shown | disabled | WS_TABSTOP | BS_PUSHBUTTON, 0, window_, id,
                            place, FontFor(design));
      if (*design.picture)
        SendMessageW(control, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(Icon(design.picture)));
      break;
    case ControlKind::Picture:
      if (*design.picture && !pictures_.count(design.picture))
        pictures_.emplace(design.picture, Picture(design.picture));
      control =
          CreateChild(WC_STATICW, "", shown | disabled | SS_OWNERDRAW | (design.clickable ? SS_NOTIFY : 0), 0,
                      window_, id, place, nullptr);
      break;
    case ControlKind::ListView:
      return MakeList(design, id, place);
    case ControlKind::ProgressBar:
      control = CreateChild(PROGRESS_CLASSW, "", shown | disabled, 0, window_, id, place, nullptr);
      SendMessageW(control, PBM_SETRANGE32, 0, 100);
      break;
    case ControlKind::Memo:
      control = CreateChild(WC_EDITW, text,
                            shown | disabled | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                            WS_EX_CLIENTEDGE, window_, id, place, FontFor(design));
      break;
  }
  // Only the controls whose messages the window takes part in are
  // subclassed: under Wine every message to a subclassed window asks the
  // server for the subclass chain, a list's many included.
  if (design.keys != KeyFilter::None || design.kind == ControlKind::Memo)
    SetWindowSubclass(control, ChildProc, kChildSubclass, reinterpret_cast<DWORD_PTR>(this));
  if (design.tooltip && *design.tooltip) AddTooltip(control, design.tooltip);
  return control;
}

// The group box and its items; the items are the window's own children, so
// that their clicks reach it, and follow the group wherever it goes.
// A button's picture beside its text (the green plus of "Suggest other funds").
HICON WizardWindow::Icon(const std::string& file) {
  auto it = icons_.find(file);
  if (it != icons_.end()) return it->second;
  const Picture picture(file);
  HBITMAP colour = ScaledCopy(picture, scale_(16));
  HBITMAP mask = CreateBitmap(scale_(16), scale_(16), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = colour ? CreateIconIndirect(&info) : nullptr;
  if (colour) DeleteObject(colour);
  DeleteObject(mask);
  return icons_.emplace(file, icon).first->second;
}

HWND WizardWindow::MakeRadioGroup(const ControlDesign& design, int id, const RECT& place) {
  const DWORD shown = design.visible ? WS_VISIBLE : 0;
  HWND group =
      CreateChild(WC_BUTTONW, design.text, shown | BS_GROUPBOX, 0, window_, id, place, FontFor(design));
  int item = 0;
  for (const auto& name : design.items ? *design.items : std::vector<std::string>{}) {
    HWND radio =
        CreateChild(WC_BUTTONW, name, shown | BS_AUTORADIOBUTTON | (item == 0 ? WS_GROUP | WS_TABSTOP : 0), 0,
                    window_, 0x6000 + item, place, FontFor(design));
    SendMessageW(radio, BM_SETCHECK, item == design.selected ? BST_CHECKED : BST_UNCHECKED, 0);
    regionButtons_.push_back(radio);
    ++item;
  }
  FillGroupBox(group);
  // Right behind its items, so that it is in front of the controls made after
  // it, and a group of its own, so the arrow keys go round its items only.
  if (!regionButtons_.empty()) {
    SetWindowLongPtrW(group, GWL_STYLE, GetWindowLongPtrW(group, GWL_STYLE) | WS_GROUP);
    SetWindowPos(group, regionButtons_.back(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return group;
}

HWND WizardWindow::MakeList(const ControlDesign& design, int id, const RECT& place) {
  const DWORD shown = design.visible ? WS_VISIBLE : 0;
  HWND list =
      CreateChild(WC_LISTVIEWW, "", shown | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                  WS_EX_CLIENTEDGE, window_, id, place, FontFor(design));
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  ListView_SetImageList(list, rowPictures_, LVSIL_SMALL);
  int index = 0;
  for (const auto& column : design.columns) {
    std::wstring title = win32::Wide(column.title);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = title.data();
    c.cx = scale_(column.width);
    ListView_InsertColumn(list, index++, &c);
  }
  FitStatuses(list, design);
  return list;
}

// Every status shows whole in its column: the list takes a smaller font only
// when the design's does not fit (MS Sans Serif's bitmap sizes do not scale
// evenly with the DPI).
void WizardWindow::FitStatuses(HWND list, const ControlDesign& design) {
  if (design.statusColumn < 0 || !design.statuses) return;
  const int room =
      scale_(design.columns.at(static_cast<std::size_t>(design.statusColumn)).width) - scale_(12);
  LOGFONTW wanted{};
  GetObjectW(FontFor(design), sizeof wanted, &wanted);
  HDC dc = GetDC(list);
  HFONT fitted = nullptr;
  for (int height = -wanted.lfHeight; height >= scale_(8); --height) {
    wanted.lfHeight = -height;
    HFONT candidate = CreateFontIndirectW(&wanted);
    HGDIOBJ old = SelectObject(dc, candidate);
    int widest = 0;
    for (const auto& status : *design.statuses) {
      const std::wstring text = win32::Wide(status);
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, old);
    if (fitted) DeleteObject(fitted);
    fitted = candidate;
    if (widest <= room) break;
  }
  ReleaseDC(list, dc);
  if (!fitted) return;
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(fitted), FALSE);
  if (statusFont_) DeleteObject(statusFont_);
  statusFont_ = fitted;
}

void WizardWindow::AddTooltip(HWND control, const char* text) {
  static std::vector<std::wstring> texts;  // the tool keeps a pointer
  texts.push_back(win32::Wide(text));
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = texts.back().data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// A control of natural size takes its text's size (labels) or its own.
void WizardWindow::FitNaturalSize(Item& item) {
  const ControlDesign& d = *item.design;
  if (d.width > 0 && d.height > 0) return;
  const bool label = IsLabel(d);
  int w = 0, h = 0;
  if (label) {
    HDC dc = GetDC(item.window);
    HGDIOBJ old = SelectObject(dc, FontFor(d));
    const std::wstring text = win32::Wide(ControlText(item.window));
    RECT size{0, 0, 0, 0};
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &size, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(item.window, dc);
    w = text.empty() ? 0 : size.right;
    h = std::max<int>(metrics.tmHeight, size.bottom);
  }
  // Natural sizes are device pixels; the place keeps design pixels.
  const auto design = [this](int pixels) { return (pixels * 96 + scale_.dpi - 1) / scale_.dpi; };
  const int dw = d.width > 0 ? d.width : design(w);
  const int dh = d.height > 0 ? d.height : design(h);
  item.place.right = item.place.left + dw;
  item.place.bottom = item.place.top + dh;
}

void WizardWindow::ApplyPlace(const Item& item) {
  const RECT r = ScaledRect(scale_, item.place.left, item.place.top, item.place.right - item.place.left,
                            item.place.bottom - item.place.top);
  SetWindowPos(item.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (item.design->kind == ControlKind::ComboBox) FitComboHeight(item.window, r);
  if (item.design->kind == ControlKind::RadioGroup) PlaceRadios(item);
}

// The selection field is as high as the design says; the list drops below it.
// The field's height follows the item height one for one, whatever the
// borders add, so a second step corrects what the first could not know.
void WizardWindow::FitComboHeight(HWND box, const RECT& place) {
  const int want = place.bottom - place.top;
  int item = static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int step = 0; step < 2 && item > 0; ++step) {
    RECT now;
    GetWindowRect(box, &now);
    if (now.bottom - now.top == want) return;
    item += want - (now.bottom - now.top);
    SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
    SetWindowPos(box, nullptr, place.left, place.top, place.right - place.left, want,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void WizardWindow::PlaceRadios(const Item& group) {
  const int rows = static_cast<int>(regionButtons_.size());
  const int height = group.place.bottom - group.place.top;
  const int rowHeight = rows > 0 ? (height - 18) / rows : 0;
  for (int i = 0; i < rows; ++i) {
    const RECT r = ScaledRect(scale_, group.place.left + 8, group.place.top + 15 + i * rowHeight,
                              group.place.right - group.place.left - 16, rowHeight);
    SetWindowPos(regionButtons_[static_cast<std::size_t>(i)], nullptr, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void WizardWindow::RebuildBackdrop() {
  RECT client;
  GetClientRect(window_, &client);
  backdrop_.Rebuild(client.right, client.bottom, {});
}

WizardWindow::Item* WizardWindow::Find(std::string_view name) {
  for (auto& item : items_) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

const WizardWindow::Item* WizardWindow::Find(std::string_view name) const {
  return const_cast<WizardWindow*>(this)->Find(name);
}

WizardWindow::Item* WizardWindow::FindByWindow(HWND window) {
  for (auto& item : items_) {
    if (item.window == window) return &item;
  }
  return nullptr;
}

int WizardWindow::MenuItemId(std::string_view item) const {
  int id = kFirstMenuId;
  for (const auto& entry : WizardMenuItems()) {
    if (item == entry.name) return id;
    ++id;
  }
  return 0;
}

HWND WizardWindow::OfKind(ControlKind kind) const {
  for (const auto& item : items_) {
    if (item.design->kind == kind) return item.window;
  }
  return nullptr;
}

HWND WizardWindow::Control(std::string_view name) const {
  const Item* item = Find(name);
  return item ? item->window : nullptr;
}

bool WizardWindow::TimerActive(std::string_view timer) const {
  auto it = timers_.find(timer);
  return it != timers_.end() && timerRunning_.at(it->second);
}

int WizardWindow::RowPicture(std::string_view list, int row) const {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  return ListView_GetItem(Control(list), &item) ? item.iImage : -1;
}

void WizardWindow::ShowCentred() {
  CentreOnScreen(window_);
  RECT r;
  GetWindowRect(window_, &r);
  SetWindowPos(owner_, nullptr, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (!taskbarHidden_) ShowWindow(owner_, SW_SHOWNA);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

// ---- WizardView: controls ---------------------------------------------------------

void WizardWindow::SetVisible(std::string_view control, bool visible) {
  Item* item = Find(control);
  if (!item) return;
  ShowWindow(item->window, visible ? SW_SHOWNA : SW_HIDE);
  if (item->design->kind == ControlKind::RadioGroup) {
    for (HWND radio : regionButtons_) ShowWindow(radio, visible ? SW_SHOWNA : SW_HIDE);
  }
}

void WizardWindow::SetEnabled(std::string_view control, bool enabled) {
  Item* item = Find(control);
  if (!item) return;
  EnableWindow(item->window, enabled);
  if (item->design->kind == ControlKind::RadioGroup) {
    for (HWND radio : regionButtons_) EnableWindow(radio, enabled);
  }
}

void WizardWindow::PlaceAt(std::string_view control, int left, int top, int width, int height) {
  Item* item = Find(control);
  if (!item) return;
  const int w = width < 0 ? item->place.right - item->place.left : width;
  const int h = height < 0 ? item->place.bottom - item->place.top : height;
  item->place = RECT{left, top, left + w, top + h};
  ApplyPlace(*item);
}

void WizardWindow::SetText(std::string_view control, std::string_view text) {
  Item* item = Find(control);
  if (!item) return;
  quiet_ = true;
  switch (item->design->kind) {
    case ControlKind::ComboBox:  // its text is its selected item (SelectItem)
      break;
    case ControlKind::RadioGroup:  // the caption; SelectItem chooses the item
      SetControlText(item->window, text);
      break;
    default:
      if (item->design->kind == ControlKind::Memo) memoPending_.clear();
      SetControlText(item->window, text);
      if (item->design->kind == ControlKind::Memo)
        memoLines_ = text.empty() ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      FitNaturalSize(*item);
      ApplyPlace(*item);
      InvalidateRect(item->window, nullptr, TRUE);
  }
  quiet_ = false;
}

void WizardWindow::SetTextColour(std::string_view control, Colour colour) {
  if (Item* item = Find(control)) {
    item->text = colour;
    InvalidateRect(item->window, nullptr, TRUE);
  }
}

void WizardWindow::SetBackground(std::string_view control, Colour colour) {
  if (Item* item = Find(control)) {
    item->background = colour;
    InvalidateRect(item->window, nullptr, TRUE);
  }
}

void WizardWindow::SetChecked(std::string_view control, bool checked) {
  if (HWND box = Control(control)) SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void WizardWindow::SelectItem(std::string_view control, int index) {
  Item* item = Find(control);
  if (!item) return;
  if (item->design->kind == ControlKind::ComboBox) {
    SendMessageW(item->window, CB_SETCURSEL, index < 0 ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index),
                 0);
  } else if (item->design->kind == ControlKind::RadioGroup) {
    for (std::size_t i = 0; i < regionButtons_.size(); ++i)
      SendMessageW(regionButtons_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED,
                   0);
  }
}

void WizardWindow::SelectAllText(std::string_view control) {
  if (HWND edit = Control(control)) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
}

void WizardWindow::SetProgressMax(std::int64_t maximum) {
  SendMessageW(OfKind(ControlKind::ProgressBar), PBM_SETRANGE32, 0,
               static_cast<LPARAM>(std::clamp<std::int64_t>(maximum, 0, INT_MAX)));
}

void WizardWindow::SetProgress(std::int64_t position) {
  SendMessageW(OfKind(ControlKind::ProgressBar), PBM_SETPOS,
               static_cast<WPARAM>(std::clamp<std::int64_t>(position, 0, INT_MAX)), 0);
}

// The controller wants the window on screen now, before a step that blocks.
// Every change already made its place invalid, so only that is painted: a
// whole repaint of the backdrop and of every control costs Wine tens of
// milliseconds.
void WizardWindow::Repaint() { RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// ---- WizardView: lists ------------------------------------------------------------

namespace {
// A reset that draws more rows than this does so with the list's redraw off;
// fewer go one by one, each invalidating only its own row (under Wine a
// redraw switched back on repaints the whole list and its header at once).
constexpr std::size_t kBulkRows = 8;

const std::string& TextAt(const std::vector<std::string>& texts, std::size_t at) {
  static const std::string none;
  return at < texts.size() ? texts[at] : none;
}

// The caption and the sub-items no column shows, which travel with the row.
ListRow HiddenPart(const ListRow& row, std::size_t shown) {
  ListRow hidden{row.caption, {}, row.picture};
  for (std::size_t sub = shown; sub < row.subItems.size(); ++sub)
    hidden.subItems.push_back(row.subItems[sub]);
  return hidden;
}

bool SameRow(const ListRow& a, const ListRow& b) {
  return a.picture == b.picture && a.caption == b.caption && a.subItems == b.subItems;
}
}  // namespace

// Column 0 shows the picture only (the caption stays hidden, as the design's
// lists do); the shown sub-items follow. A row already drawn (`before`) gets
// only what differs from it.
void WizardWindow::FillRow(const Item& list, int index, const ListRow& row, const ListRow* before) {
  const std::size_t shown = list.design->columns.empty() ? 0 : list.design->columns.size() - 1;
  LVITEMW item{};
  item.iItem = index;
  item.iImage = row.picture;
  const bool hiddenDiffers = !before || before->caption != row.caption ||
                             HiddenPart(*before, shown).subItems != HiddenPart(row, shown).subItems;
  if (hiddenDiffers) {
    if (before) {
      LVITEMW old{};
      old.mask = LVIF_PARAM;
      old.iItem = index;
      if (ListView_GetItem(list.window, &old)) delete reinterpret_cast<ListRow*>(old.lParam);
    }
    item.mask |= LVIF_PARAM;
    item.lParam = reinterpret_cast<LPARAM>(new ListRow(HiddenPart(row, shown)));
  }
  if (!before || before->picture != row.picture) item.mask |= LVIF_IMAGE;
  if (!before) {
    item.mask |= LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"");
    ListView_InsertItem(list.window, &item);
  } else if (item.mask) {
    ListView_SetItem(list.window, &item);
  }
  for (std::size_t sub = 0; sub < shown; ++sub) {
    const std::string& text = TextAt(row.subItems, sub);
    if (before ? text == TextAt(before->subItems, sub) : text.empty()) continue;
    std::wstring wide = win32::Wide(text);
    ListView_SetItemText(list.window, index, static_cast<int>(sub + 1), wide.data());
  }
}

// The controller resets a list on every row it appends: rows already shown
// stay, and only the ones that differ are drawn again.
void WizardWindow::ListReset(std::string_view name, const std::vector<ListRow>& rows) {
  const Item* list = Find(name);
  if (!list) return;
  auto& drawn = drawnRows_[std::string(name)];
  std::size_t same = 0;
  while (same < drawn.size() && same < rows.size() && SameRow(drawn[same], rows[same])) ++same;
  const bool bulk = rows.size() < drawn.size() || rows.size() - same > kBulkRows;
  if (bulk) SendMessageW(list->window, WM_SETREDRAW, FALSE, 0);
  if (rows.size() < drawn.size()) {
    ListView_DeleteAllItems(list->window);
    drawn.clear();
    same = 0;
  }
  for (std::size_t i = same; i < rows.size(); ++i) {
    FillRow(*list, static_cast<int>(i), rows[i], i < drawn.size() ? &drawn[i] : nullptr);
    if (i < drawn.size())
      drawn[i] = rows[i];
    else
      drawn.push_back(rows[i]);
  }
  if (bulk) {
    SendMessageW(list->window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list->window, nullptr, TRUE);
  }
}

void WizardWindow::ListRowChanged(std::string_view name, int index, const ListRow& row) {
  const Item* list = Find(name);
  if (!list || index < 0) return;
  auto& drawn = drawnRows_[std::string(name)];
  while (drawn.size() <= static_cast<std::size_t>(index)) {
    FillRow(*list, static_cast<int>(drawn.size()), ListRow{}, nullptr);
    drawn.push_back(ListRow{});
  }
  FillRow(*list, index, row, &drawn[static_cast<std::size_t>(index)]);
  drawn[static_cast<std::size_t>(index)] = row;
}

void WizardWindow::ListScrollTo(std::string_view name, int index) {
  HWND list = Control(name);
  if (!list || index < 0 || index >= ListView_GetItemCount(list)) return;
  // A scroll repaints the list at once under Wine: none when the row is there.
  const int top = ListView_GetTopIndex(list);
  if (index == top) return;
  RECT row{};
  ListView_GetItemRect(list, 0, &row, LVIR_BOUNDS);
  ListView_Scroll(list, 0, (index - top) * (row.bottom - row.top));
}

// While the log view is hidden its lines wait: under Wine every append costs
// the edit a new layout of its lines. Any message to the view (a read, a
// paint, showing it) takes them in first, so what it holds is always whole.
void WizardWindow::LogLineAdded(std::string_view line) {
  memoPending_ += (memoLines_++ > 0 ? L"\r\n" : L"") + win32::Wide(line);
  HWND memo = OfKind(ControlKind::Memo);
  if (GetWindowLongPtrW(memo, GWL_STYLE) & WS_VISIBLE) FlushLog();
}

void WizardWindow::FlushLog() {
  if (memoPending_.empty()) return;
  const std::wstring text = std::exchange(memoPending_, std::wstring());
  HWND memo = OfKind(ControlKind::Memo);
  const int end = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, end, end);
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- WizardView: dialogs ----------------------------------------------------------

ShownHook WizardWindow::AnswerWhenShown(const std::optional<DialogAnswer>& answer, std::string_view id,
                                        std::function<void(HWND window, bool yes)> give) {
  if (!answer || !answer->afterShown) return {};
  return [this, id = std::string(id), yes = answer->yes, give = std::move(give)](HWND window) {
    if (Answers()) Answers()->Shown(id);
    give(window, yes);
  };
}

bool WizardWindow::ShowLicence() {
  const auto answer = Consult(dialog::kLicence);
  if (answer && !answer->afterShown) return answer->yes;
  FollowScale();
  return licence_->Run(window_, AnswerWhenShown(answer, dialog::kLicence, [this](HWND, bool yes) {
                         if (yes) PostMessageW(licence_->Control("Accept"), BM_CLICK, 0, 0);
                         PostMessageW(licence_->Control(yes ? "Button1" : "Button2"), BM_CLICK, 0, 0);
                       }));
}

void WizardWindow::ShowPrivacyPolicy() {
  const auto answer = Consult(dialog::kPrivacyPolicy);
  if (answer && !answer->afterShown) return;
  FollowScale();
  privacy_->Run(window_, AnswerWhenShown(answer, dialog::kPrivacyPolicy, [this](HWND, bool) {
                  PostMessageW(privacy_->Control("Button1"), BM_CLICK, 0, 0);
                }));
}

void WizardWindow::ShowUpdateNotice() {
  const auto answer = Consult(dialog::kUpdateNotice);
  if (answer && !answer->afterShown) return;
  FollowScale();
  update_->Run(window_, AnswerWhenShown(answer, dialog::kUpdateNotice, [this](HWND, bool) {
                 PostMessageW(update_->Control("Button1"), BM_CLICK, 0, 0);
               }));
}

std::optional<std::string> WizardWindow::PickFolder(std::string_view title) {
  if (const auto answer = Consult(dialog::kFolderPicker)) return answer->path;
  return BrowseForFolder(window_, title);
}

std::optional<std::string> WizardWindow::AskSaveFile(std::string_view proposedName,
                                                     std::string_view extension, std::string_view filter) {
  if (const auto answer = Consult(dialog::kSaveFile)) return answer->path;
  return BrowseForSaveFile(window_, proposedName, extension, filter);
}

void WizardWindow::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  messages_.emplace_back(id);
  const auto answer = Consult(id);
  if (answer && !answer->afterShown) return;
  const char* caption = kind == MessageKind::Error     ? "Error"
                        : kind == MessageKind::Warning ? "Warning"
                                                       : "Information";
  HWND owner = IsWindowVisible(window_) ? window_ : nullptr;
  TaskMessage(owner, caption, text, kind, {"OK"}, AnswerWhenShown(answer, id, [](HWND box, bool) {
                PostMessageW(box, TDM_CLICK_BUTTON, kFirstButtonId, 0);
              }));
}

// The one confirmation of the installer (the uninstall question) carries the error icon.
bool WizardWindow::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  messages_.emplace_back(id);
  const auto answer = Consult(id);
  if (answer && !answer->afterShown) return answer->yes;
  HWND owner = IsWindowVisible(window_) ? window_ : nullptr;
  return TaskMessage(owner, caption, text, MessageKind::Error, {"Yes", "No"},
                     AnswerWhenShown(answer, id, [](HWND box, bool yes) {
                       PostMessageW(box, TDM_CLICK_BUTTON, kFirstButtonId + (yes ? 0 : 1), 0);
                     })) == 0;
}

// ---- WizardView: window and loop --------------------------------------------------

void WizardWindow::StartTimer(std::string_view name, int intervalMs) {
  auto it = timers_.find(name);
  if (it == timers_.end()) it = timers_.emplace(std::string(name), timers_.size() + 1).first;
  SetTimer(window_, it->second, static_cast<UINT>(std::max(intervalMs, 1)), nullptr);
  timerRunning_[it->second] = true;
}

void WizardWindow::SetHeartbeat(std::function<void()> beat, int intervalMs) {
  heartbeat_ = std::move(beat);
  if (heartbeat_)
    SetTimer(window_, kHeartbeatTimer, static_cast<UINT>(intervalMs), nullptr);
  else
    KillTimer(window_, kHeartbeatTimer);
}

void WizardWindow::StopTimer(std::string_view name) {
  auto it = timers_.find(name);
  if (it == timers_.end()) return;
  KillTimer(window_, it->second);
  timerRunning_[it->second] = false;
}

void WizardWindow::HideTaskbarButton() {
  taskbarHidden_ = true;
  ShowWindow(owner_, SW_HIDE);
}

bool WizardWindow::ProcessPendingEvents() {
  if (GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId()) {
    MSG message;
    while (!closing_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        BeginClosing();
        break;
      }
      Dispatch(message);
    }
  }
  return !closing_ && !ProgramClosing();
}

void WizardWindow::RunInUiThread(const std::function<void()>& work) { relay_->Run(work); }

void WizardWindow::BeginClosing() {
  if (closing_) return;
  closing_ = true;
  ++closedCount_;
  SetProgramClosing(true);
  for (auto& [name, id] : timers_) KillTimer(window_, id);
  for (auto& [id, running] : timerRunning_) running = false;
  relay_->WindowGone();
  // The controller decides what closing means; the window only stops asking it.
  if (events_) events_->Closing();
  if (shutdownBlocked_) {
    ShutdownBlockReasonDestroy(window_);
    shutdownBlocked_ = false;
  }
  PostMessageW(window_, WM_NULL, 0, 0);
}

// The controls stay until the window object goes: a handler that closed the
// window may still be drawing on its way out.
void WizardWindow::Close() {
  BeginClosing();
  ShowWindow(window_, SW_HIDE);
  ShowWindow(owner_, SW_HIDE);
}

void WizardWindow::RunUntilClosed() {
  MSG message;
  while (!closing_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      BeginClosing();
      break;
    }
    Dispatch(message);
  }
}

// Keyboard preview: the window sees every key before the focused control.
void WizardWindow::PreviewKey(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return;
  if (!events_) return;
  ++handlerDepth_;
  events_->KeyDown(static_cast<int>(message.wParam), GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0);
  --handlerDepth_;
}

void WizardWindow::Dispatch(MSG& message) {
  PreviewKey(message);
  if (IsDialogMessageW(window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// ---- messages -----------------------------------------------------------------------

bool WizardWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      if (window != window_) return false;
      backdrop_.Paint(reinterpret_cast<HDC>(wParam));
      result = 1;
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), result);
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      FillRect(draw->hDC, &draw->rcItem, backdrop_.BrushFor(draw->hDC, draw->hwndItem, window_));
      const Item* item = FindByWindow(draw->hwndItem);
      auto picture = item ? pictures_.find(item->design->picture) : pictures_.end();
      if (picture != pictures_.end())
        picture->second.Draw(draw->hDC, 0, 0, draw->rcItem.right, draw->rcItem.bottom);
      result = TRUE;
      return true;
    }
    case WM_COMMAND:
      if (lParam == 0 && LOWORD(wParam) >= kFirstMenuId &&
          LOWORD(wParam) < kFirstMenuId + static_cast<int>(WizardMenuItems().size())) {
        if (events_) events_->Clicked(WizardMenuItems()[LOWORD(wParam) - kFirstMenuId].name);
        return true;
      }
      OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return true;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<const NMHDR*>(lParam), result);
    case WM_SETCURSOR: {
      const Item* item = FindByWindow(reinterpret_cast<HWND>(wParam));
      if (!item || !item->design->clickable) return false;
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      result = TRUE;
      return true;
    }
    case WM_TIMER:
      if (wParam == kHeartbeatTimer) {
        if (heartbeat_) heartbeat_();
        return true;
      }
      for (const auto& [name, id] : timers_) {
        if (id == wParam && events_ && !closing_) events_->Timer(name);
      }
      return true;
    case kHandOffMessage:
      relay_->Drain();
      return true;
    case WM_CLOSE:  // the controller decides what closing means: as with "Cancel", the program ends
      Close();
      return true;
    case WM_QUERYENDSESSION:
      result = QueryEndSession(lParam) ? TRUE : FALSE;
      return true;
    case WM_ENDSESSION:
      if (wParam && !closing_) SendMessageW(window_, WM_CLOSE, 0, 0);
      return true;
    case WM_DPICHANGED:
      if (window != window_) return false;
      OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return true;
    default:
      return false;
  }
}

// A step that must not be cut (a handler of the run is working) holds a
// logoff or shutdown with a reason; otherwise the session may end, and the
// window then closes as "Cancel" does.
bool WizardWindow::QueryEndSession(LPARAM) {
  if (handlerDepth_ == 0) return true;
  // Held even where the system keeps no reason (Wine's is a stub).
  if (!shutdownBlocked_) ShutdownBlockReasonCreate(window_, win32::Wide(kShutdownReason).c_str());
  shutdownBlocked_ = true;
  return false;
}

bool WizardWindow::OnControlColour(HDC dc, HWND control, LRESULT& result) {
  const Item* item = FindByWindow(control);
  const bool region =
      std::find(regionButtons_.begin(), regionButtons_.end(), control) != regionButtons_.end();
  if (region || (item && item->design->kind == ControlKind::RadioGroup)) {
    SetBkMode(dc, TRANSPARENT);
    result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  if (!item) return false;
  switch (item->design->kind) {
    case ControlKind::Label:
    case ControlKind::LinkLabel:
    case ControlKind::CheckBox: {
      SetTextColor(dc, ColourOf(item->text, ColourOf(item->design->textColour, RGB(255, 255, 255))));
      SetBkMode(dc, TRANSPARENT);
      result = reinterpret_cast<LRESULT>(backdrop_.BrushFor(dc, control, window_));
      return true;
    }
    case ControlKind::Edit: {
      const bool grey = item->background == Colour::Grey;
      SetTextColor(dc, ColourOf(item->text, GetSysColor(COLOR_WINDOWTEXT)));
      SetBkColor(dc, grey ? ColourOf(Colour::Grey, 0) : RGB(255, 255, 255));
      result = reinterpret_cast<LRESULT>(grey ? grey_ : white_);
      return true;
    }
    default:
      return false;
  }
}

void WizardWindow::OnCommand(HWND control, int code) {
  if (quiet_ || !events_ || closing_) return;
  ++handlerDepth_;
  const auto region = std::find(regionButtons_.begin(), regionButtons_.end(), control);
  if (region != regionButtons_.end()) {
    if (code == BN_CLICKED) events_->RegionClicked(static_cast<int>(region - regionButtons_.begin()));
  } else if (const Item* item = FindByWindow(control)) {
    const std::string name = item->name;  // the handler may change the table's controls
    switch (item->design->kind) {
      case ControlKind::Button:
        if (code == BN_CLICKED) events_->Clicked(name);
        break;
      case ControlKind::CheckBox:
        if (code == BN_CLICKED)
          events_->CheckToggled(name, SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
      case ControlKind::Edit:
        if (code == EN_CHANGE) events_->TextEdited(name, ControlText(control));
        break;
      case ControlKind::ComboBox:
        if (code == CBN_SELCHANGE) events_->CurrencyChosen(ControlText(control));
        break;
      default:
        if (code == STN_CLICKED && item->design->clickable) events_->Clicked(name);
    }
  }
  --handlerDepth_;
  if (handlerDepth_ == 0 && shutdownBlocked_) {
    ShutdownBlockReasonDestroy(window_);
    shutdownBlocked_ = false;
  }
}

bool WizardWindow::OnNotify(const NMHDR* header, LRESULT& result) {
  if (header->code == LVN_DELETEITEM) {
    delete reinterpret_cast<ListRow*>(reinterpret_cast<const NMLISTVIEW*>(header)->lParam);
    return false;
  }
  const Item* item = FindByWindow(header->hwndFrom);
  if (!item || item->design->kind != ControlKind::ListView || !events_ || closing_) return false;
  const std::string name = item->name;
  int row = -1;
  if (header->code == NM_CLICK) {
    row = reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem;
  } else if (header->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_SPACE) {
    row = ListView_GetNextItem(header->hwndFrom, -1, LVNI_SELECTED);  // groups ticked from the keyboard too
  } else if (header->code == NM_RCLICK && HasMenu(name)) {
    POINT at;
    GetCursorPos(&at);
    TrackPopupMenu(groupMenu_, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, window_, nullptr);
    result = 0;
    return true;
  } else {
    return false;
  }
  if (row >= 0) {
    ++handlerDepth_;
    events_->ListClicked(name, row);
    --handlerDepth_;
  }
  result = 0;
  return true;
}

LRESULT CALLBACK WizardWindow::ChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data) {
  bool handled = false;
  const LRESULT result =
      reinterpret_cast<WizardWindow*>(data)->OnChildMessage(child, message, wParam, lParam, handled);
  return handled ? result : DefSubclassProc(child, message, wParam, lParam);
}

// Characters typed into the filtered edits pass the controller's filters;
// Enter that the filter drops moves on to the next control.
LRESULT WizardWindow::OnChildMessage(HWND child, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  const Item* item = FindByWindow(child);
  if (item && item->design->kind == ControlKind::Memo && message != WM_DESTROY && message != WM_NCDESTROY)
    FlushLog();
  if (!item || item->design->keys == KeyFilter::None || !events_) return 0;
  if (message == WM_GETDLGCODE && lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
      handled = true;
      return DLGC_WANTALLKEYS | DefSubclassProc(child, message, wParam, lParam);
    }
    return 0;
  }
  if (message != WM_CHAR) return 0;
  const char16_t character = TypedCharacter(wParam);
  if (events_->KeyPress(item->name, character)) return 0;
  handled = true;
  if (character == 13) SetFocus(GetNextDlgTabItem(window_, child, FALSE));
  return 0;
}

// A move to a monitor of another DPI: fonts, pictures and the frame take the
// new scale, then the controller's board paints every control again (or,
// without it, the window re-lays out what it holds), and the window repaints
// whole.
void WizardWindow::OnDpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0 || dpi == scale_.dpi) return;
  scale_.dpi = dpi;
  CreateFonts();
  RECT r;
  GetWindowRect(window_, &r);
  if (suggested) r = *suggested;
  SetWindowPos(window_, nullptr, r.left, r.top, scale_(kWindowWidth), scale_(kWindowHeight),
               SWP_NOZORDER | SWP_NOACTIVATE);
  ImageList_Destroy(rowPictures_);
  rowPictures_ = ImageList_Create(scale_(16), scale_(16), ILC_COLOR32, kRowPictures, 0);
  for (int i = 0; i < kRowPictures; ++i) {
    HBITMAP copy = ScaledCopy(Picture(gui::RowPictureFile(i)), scale_(16));
    ImageList_Add(rowPictures_, copy, nullptr);
    DeleteObject(copy);
  }
  for (auto& item : items_) {
    SendMessageW(item.window, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(*item.design)), FALSE);
    if (item.design->kind == ControlKind::ListView) {
      ListView_SetImageList(item.window, rowPictures_, LVSIL_SMALL);
      int column = 0;
      for (const auto& c : item.design->columns)
        ListView_SetColumnWidth(item.window, column++, scale_(c.width));
      FitStatuses(item.window, *item.design);
    }
  }
  for (HWND radio : regionButtons_)
    SendMessageW(radio, WM_SETFONT, reinterpret_cast<WPARAM>(controlFonts_.at(kPlain)), FALSE);
  SetMenuPictures();
  if (replay_) {
    replay_(*this);
  } else {
    for (auto& item : items_) {
      FitNaturalSize(item);
      ApplyPlace(item);
    }
  }
  if (!SmallWindowOpen()) FollowScale();
  RebuildBackdrop();
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool WizardWindow::SmallWindowOpen() const {
  for (HWND small : {licence_->Handle(), privacy_->Handle(), update_->Handle()})
    if (IsWindowVisible(small)) return true;
  return false;
}

// The small windows at the window's scale: one made at another is made again
// (the licence keeps its choice). An open one keeps its scale until it closes,
// and follows before it shows again.
void WizardWindow::FollowScale() {
  if (smallWindowsDpi_ == scale_.dpi) return;
  const bool chosen = licence_ && licence_->Chosen();
  licence_ = std::make_unique<LicenceWindow>(window_, scale_);
  privacy_ = std::make_unique<PrivacyWindow>(window_, scale_);
  update_ = std::make_unique<UpdateNoticeWindow>(window_, scale_);
  if (chosen) licence_->Choose(true);
  smallWindowsDpi_ = scale_.dpi;
}

}  // namespace vq::wingui
