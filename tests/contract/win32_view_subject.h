/*
 * Drives a real wizard window and reads back what it shows, so view tests can compare native state
 * with expected state. Tests act through view(), then query; each query asks the live controls
 * again by window message, and no result is cached. Control names resolve through the window, and
 * the design table picks which extra state a control is asked for.
 */
#pragma once
// The Win32 window as a subject of the view contract: every state read from
// its native controls (window places and styles, button states, the
// selection of the drop-down box and the region items, list-view items, the
// progress bar, the log view's text, the colours it paints with), at 96 DPI.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <objbase.h>

#include "platform/win32/wide.h"
#include "view_subject.h"
#include "wizard/win32/control_text.h"
#include "wizard/win32/wizard_window.h"

namespace vq::test {

class Win32ViewSubject final : public ViewSubject {
 public:
  // Members initialise in declaration order, so COM is set up before the window is constructed.
  Win32ViewSubject() : com_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), window_(96) {}
  ~Win32ViewSubject() override {
    // S_FALSE (COM already initialised on this thread) also needs a matching CoUninitialize; a
    // failed call must not have one.
    if (SUCCEEDED(com_)) CoUninitialize();
  }
  WizardView& view() override { return window_; }

  ShownControl Control(std::string_view name) override {
    HWND w = window_.Control(name);
    // The result is dereferenced unchecked, so the name must exist in the design table.
    const ControlDesign& design = *FindControlDesign(name);
    ShownControl shown;
    RECT r;
    GetWindowRect(w, &r);
    // Converts screen to client coordinates, treating the RECT as two points.
    MapWindowPoints(nullptr, window_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    shown.left = r.left;
    shown.top = r.top;
    shown.width = r.right - r.left;
    shown.height = r.bottom - r.top;
    // Reads the control's own style bit; IsWindowVisible would also require its parents to be
    // visible.
    shown.visible = (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    shown.enabled = IsWindowEnabled(w) != FALSE;
    shown.checked = SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown.text = wingui::ControlText(w);
    if (design.kind == ControlKind::ComboBox) {
      shown.text.clear();
      // CB_GETCURSEL gives -1 when nothing is selected.
      shown.selected = static_cast<int>(SendMessageW(w, CB_GETCURSEL, 0, 0));
    } else if (design.kind == ControlKind::RadioGroup) {
      const auto& radios = window_.RegionButtons();
      for (std::size_t i = 0; i < radios.size(); ++i)
        if (SendMessageW(radios[i], BM_GETCHECK, 0, 0) == BST_CHECKED) shown.selected = static_cast<int>(i);
    }
    if (design.kind == ControlKind::Label || design.kind == ControlKind::LinkLabel ||
        design.kind == ControlKind::Edit) {
      // What the window paints the control with, asked as the control asks it.
      HDC dc = CreateCompatibleDC(nullptr);
      // The handler sets its colours on this DC, so they must be read before DeleteDC.
      SendMessageW(window_.Handle(), design.kind == ControlKind::Edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                   reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(w));
      shown.textColour = RgbOf(GetTextColor(dc));
      if (design.kind == ControlKind::Edit) shown.background = RgbOf(GetBkColor(dc));
      DeleteDC(dc);
    }
    return shown;
  }

  std::vector<ListRow> Rows(std::string_view list) override {
    HWND w = window_.Control(list);
    const int columns = Header_GetItemCount(ListView_GetHeader(w));
    std::vector<ListRow> rows;
    for (int i = 0; i < ListView_GetItemCount(w); ++i) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE | LVIF_PARAM;
      item.iItem = i;
      ListView_GetItem(w, &item);
      // The item's lParam points to a ListRow, which must still be alive here; null gives an empty
      // caption.
      const auto* hidden = reinterpret_cast<const ListRow*>(item.lParam);
      ListRow row;
      row.caption = hidden ? hidden->caption : "";
      row.picture = item.iImage;
      // Column 0 is skipped. With three columns, subItems holds columns 1 and 2, then the hidden
      // row's own subItems.
      for (int c = 1; c < columns; ++c) {
        wchar_t text[256] = {};
        ListView_GetItemText(w, i, c, text, 256);
        row.subItems.push_back(win32::Utf8(text));
      }
      if (hidden) row.subItems.insert(row.subItems.end(), hidden->subItems.begin(), hidden->subItems.end());
      rows.push_back(row);
    }
    return rows;
  }
  std::int64_t ProgressMax() override {
    // FALSE asks for the upper limit of the range.
    return SendMessageW(window_.OfKind(ControlKind::ProgressBar), PBM_GETRANGE, FALSE, 0);
  }
  std::int64_t Progress() override {
    return SendMessageW(window_.OfKind(ControlKind::ProgressBar), PBM_GETPOS, 0, 0);
  }
  std::vector<std::string> LogLines() override {
    const std::string text = wingui::ControlText(window_.OfKind(ControlKind::Memo));
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t at = 0;
    // "a\r\nb\r\n" yields "a", "b" and a final empty line, because the rest after the last break
    // is added too.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    lines.push_back(text.substr(at));
    return lines;
  }
  bool TimerRunning(std::string_view timer) override { return window_.TimerActive(timer); }

 private:
  static Rgb RgbOf(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }
  HRESULT com_;
  wingui::WizardWindow window_;
};

}  // namespace vq::test
