#pragma once
// The one crossing between the controls' UTF-16 texts and the controller's
// UTF-8: every text set, read or typed passes here.
#include <windows.h>

#include <string>
#include <string_view>

namespace vq::wingui {

void SetControlText(HWND control, std::string_view utf8);
std::string ControlText(HWND control);
// A typed character (WM_CHAR's UTF-16 code unit) as the controller's key filters take it.
inline char16_t TypedCharacter(WPARAM wParam) { return static_cast<char16_t>(wParam); }

}  // namespace vq::wingui
