#pragma once
// The dialog box ("#32770") a thread shows now, if any: a task dialog or one
// of the shell's file dialogs.
#include <windows.h>

namespace vq::test {

inline HWND ShownDialogOf(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(window, cls, 32);
        if (lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace vq::test
