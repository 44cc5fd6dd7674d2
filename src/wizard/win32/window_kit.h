#pragma once
// Small pieces every window of the installer uses: the DPI scale, the
// design's fonts, a window class whose procedure calls a C++ object, and
// creation of child controls at scaled places.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace vq::wingui {

// Design places are for 96 DPI; everything scales by DPI / 96.
struct Scale {
  int dpi = 96;
  int operator()(int designPixels) const { return MulDiv(designPixels, dpi, 96); }
};

// The DPI the process starts with (the system's, which Wine takes from
// HKCU\Control Panel\Desktop\LogPixels), or a window's own where the system
// tells it.
int SystemDpi();
int WindowDpi(HWND window);
// Per-monitor awareness (v2, falling back to v1, then system awareness).
void DeclareDpiAwareness();

enum FontFace { kSansSerif, kTahoma };
// The design's default MS Sans Serif 8 pt, or Tahoma 8 pt for labels.
HFONT MakeFont(FontFace face, unsigned style, const Scale& scale, int pixelHeight = 0);

// A window that hands its messages to an object.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // True when handled; `result` is then returned.
  virtual bool OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
};
// Creates a top-level window of the shared class; `target` receives its messages.
HWND CreateTargetWindow(MessageTarget* target, DWORD exStyle, DWORD style, const wchar_t* caption, HWND owner,
                        int clientWidth, int clientHeight);
// Centres a top-level window on its monitor's work area.
void CentreOnScreen(HWND window);

HWND CreateChild(const wchar_t* windowClass, const std::string& text, DWORD style, DWORD exStyle, HWND parent,
                 int id, const RECT& place, HFONT font);
RECT ScaledRect(const Scale& scale, int left, int top, int width, int height);

// A group box whose items are its siblings: it lies beneath them and fills
// its inside with the dialog colour (a group box paints only its frame).
void FillGroupBox(HWND group);

// Called with a modal window once it is shown and painted (an answer of
// the dialog-answer board given after showing).
using ShownHook = std::function<void(HWND window)>;
// Runs `action` from the thread's loop once what is queued now has run and
// painted (a timer comes after painting).
void AfterPainting(std::function<void()> action);

// Runs a modal loop for `window` until `done` answers true or the program closes.
void RunModalLoop(HWND window, HWND owner, const std::function<bool()>& done);

}  // namespace vq::wingui
