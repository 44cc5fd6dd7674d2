/*
 * Plays the user by giving one WizardWindow the messages that input would cause, and reads the
 * answers from the controls' own state. Sent messages have been handled when the call returns; key
 * presses and row clicks are posted and then pumped at once, so they too are finished by then.
 * Work that arrives later needs RunUntil. Keyboard state, message queue and COM apartment belong
 * to a thread, so a driver has to be used on the thread that made it.
 */
#pragma once
// The Win32 window under the flow table: a user's doing as messages to the
// real controls (BM_CLICK, WM_CHAR key by key, posted key and mouse
// messages, the selection notices a control sends), what it shows read from
// the controls, at 96 DPI.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <objbase.h>

#include <chrono>

#include "platform/win32/wide.h"
#include "window_driver.h"
#include "wizard/win32/control_text.h"
#include "wizard/win32/dialogs.h"
#include "wizard/win32/wizard_window.h"

namespace vq::test {

class Win32WindowDriver final : public WindowDriver {
 public:
  // com_ is declared before window_, so COM is started before the window is built. The fixed 96
  // DPI keeps positions equal to the design's pixels.
  Win32WindowDriver() : com_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), window_(96) {}
  ~Win32WindowDriver() override {
    // S_FALSE, for COM already started on this thread, also counts as success and needs its
    // matching call; a failed start must not be undone.
    if (SUCCEEDED(com_)) CoUninitialize();
  }

  WizardView& view() override { return window_; }
  void SetEvents(gui::WindowEvents* events) override { window_.SetEvents(events); }
  bool Show() override {
    window_.ShowCentred();
    return RunUntil([this] { return IsWindowVisible(window_.Handle()) != FALSE; }, 5000);
  }

  void Click(std::string_view control) override {
    HWND w = W(control);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    // Only the button class understands BM_CLICK, so the class name decides. The comparison
    // ignores case, as window class names do.
    if (lstrcmpiW(cls, WC_BUTTONW) == 0) {
      SendMessageW(w, BM_CLICK, 0, 0);
    } else {  // a label or picture: the mouse's press and release
      SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
  }
  void Type(std::string_view control, std::string_view text) override {
    SetFocus(W(control));
    // Characters go straight to the control without key-down messages. One outside the basic plane
    // is sent as two UTF-16 halves.
    for (wchar_t c : win32::Wide(text)) SendMessageW(W(control), WM_CHAR, c, 1);
  }
  void Key(std::string_view control, int virtualKey, bool ctrl, bool alt) override {
    BYTE state[256];
    GetKeyboardState(state);
    // The high bit, 0x80, marks a key as held. Handlers that ask GetKeyState see this thread's
    // table, not the real keyboard.
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_MENU] = alt ? 0x80 : 0;
    SetKeyboardState(state);
    // Windows reports Alt alone as a system key but Ctrl+Alt as an ordinary one: 'T' with both
    // held is WM_KEYDOWN, with Alt only WM_SYSKEYDOWN.
    const bool system = alt && !ctrl;
    PostMessageW(W(control), system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
    // The top two bits say that the key was down and is now released; the low 1 is the repeat
    // count.
    PostMessageW(W(control), system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(virtualKey), 0xC0000001);
    // The posted keys must be handled while the modifiers still count as held, so the table is
    // cleared only afterwards.
    window_.ProcessPendingEvents();
    state[VK_CONTROL] = state[VK_MENU] = 0;
    SetKeyboardState(state);
  }
  void ClickRow(std::string_view list, int row) override {
    HWND w = W(list);
    RECT r{};
    ListView_GetItemRect(w, row, &r, LVIR_BOUNDS);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Both are posted so that the release is already queued when the press is handled: a list view
    // can wait for it inside its button-down handling.
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(w, WM_LBUTTONUP, 0, at);
    window_.ProcessPendingEvents();
  }
  void ChooseItem(std::string_view control, int index) override {
    HWND w = W(control);
    if (FindControlDesign(control)->kind == ControlKind::ComboBox) {
      SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      // CB_SETCURSEL sends no notice to the parent, so the selection message a user's choice would
      // cause is sent here.
      SendMessageW(window_.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(w));
      return;
    }
    SendMessageW(window_.RegionButtons().at(static_cast<std::size_t>(index)), BM_CLICK, 0, 0);
  }
  void ChooseMenuItem(std::string_view item) override {
    // A high word of 0 and no window handle mark the command as coming from a menu.
    SendMessageW(window_.Handle(), WM_COMMAND, static_cast<WPARAM>(window_.MenuItemId(item)), 0);
  }
  // The same system command that the frame's close button and Alt+F4 give.
  void RequestClose() override { SendMessageW(window_.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }

  bool Shown(std::string_view control) override {
    // Reads the control's own style bit; IsWindowVisible would also be false while the parent is
    // hidden.
    return (GetWindowLongPtrW(W(control), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  bool InView(std::string_view control) override {
    RECT client;
    GetClientRect(window_.Handle(), &client);
    // A client area starts at 0, so its bottom is its height. Only the top edge is compared, and
    // the visible flag plays no part.
    return Place(control).second < client.bottom;
  }
  std::pair<int, int> Place(std::string_view control) override {
    const RECT r = Rect(control);
    return {r.left, r.top};
  }
  std::pair<int, int> Size(std::string_view control) override {
    const RECT r = Rect(control);
    return {r.right - r.left, r.bottom - r.top};
  }
  std::string Text(std::string_view control) override { return wingui::ControlText(W(control)); }
  bool Checked(std::string_view control) override {
    return SendMessageW(W(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  int Selected(std::string_view control) override {
    if (FindControlDesign(control)->kind == ControlKind::ComboBox)
      return static_cast<int>(SendMessageW(W(control), CB_GETCURSEL, 0, 0));
    const auto& radios = window_.RegionButtons();
    for (std::size_t i = 0; i < radios.size(); ++i)
      if (SendMessageW(radios[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
    // The same value a combo box gives when nothing is selected.
    return -1;
  }
  bool TextIsRed(std::string_view control) override {
    HDC dc = CreateCompatibleDC(nullptr);
    // A static control asks its parent for its colours with this message when it paints. Sending
    // it with a memory DC gets the text colour without painting on the screen.
    SendMessageW(window_.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(W(control)));
    const bool red = GetTextColor(dc) == RGB(255, 0, 0);
    DeleteDC(dc);
    return red;
  }
  std::vector<ListRow> Rows(std::string_view list) override {
    HWND w = W(list);
    const int columns = Header_GetItemCount(ListView_GetHeader(w));
    std::vector<ListRow> rows;
    for (int i = 0; i < ListView_GetItemCount(w); ++i) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE | LVIF_PARAM;
      item.iItem = i;
      ListView_GetItem(w, &item);
      ListRow row;
      // The full row hangs on the item's lParam, and the caption is copied from there; an item
      // without one keeps an empty caption.
      if (const auto* hidden = reinterpret_cast<const ListRow*>(item.lParam)) row.caption = hidden->caption;
      row.picture = item.iImage;
      for (int c = 1; c < columns; ++c) {
        // Texts longer than 255 characters are cut. Column 0 is left out, so subItems[1] is column
        // 2.
        wchar_t text[256] = {};
        ListView_GetItemText(w, i, c, text, 256);
        row.subItems.push_back(win32::Utf8(text));
      }
      rows.push_back(row);
    }
    return rows;
  }
  bool LicenceShowsYes() override {
    return SendMessageW(window_.Licence().Control("Accept"), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  bool Closing() override { return window_.Closing(); }
  int ClosedCount() override { return window_.ClosedCount(); }
  bool RunUntil(const std::function<bool()>& done, int limitMs) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    window_.ProcessPendingEvents();
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      // Wakes for a message or after 10 ms, so a condition that changes without one, such as a
      // request reaching the service, is still noticed. With a limit of 0 there is one round of
      // events and one check.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      window_.ProcessPendingEvents();
    }
    return true;
  }

 private:
  HWND W(std::string_view name) const { return window_.Control(name); }
  RECT Rect(std::string_view control) const {
    RECT r;
    GetWindowRect(W(control), &r);
    // GetWindowRect gives screen coordinates. The RECT is passed as two points and turned into the
    // client coordinates that the design uses.
    MapWindowPoints(nullptr, window_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  HRESULT com_;
  wingui::WizardWindow window_;
};

}  // namespace vq::test
