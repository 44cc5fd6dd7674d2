/*
 * Sends UTF-8 text to a control as UTF-16 and reads it back.
 */
#include "wizard/win32/control_text.h"

#include "platform/win32/wide.h"

namespace vq::wingui {

void SetControlText(HWND control, std::string_view utf8) {
  const std::wstring wide = win32::Wide(utf8);
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string ControlText(HWND control) {
  const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  // One unit more for the terminating null WM_GETTEXT writes; its count leaves the null out, so
  // resizing to it drops the null.
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(control, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()));
  wide.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
  return win32::Utf8(wide);
}

}  // namespace vq::wingui
