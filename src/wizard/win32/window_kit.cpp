/*
 * Creates the windows, fonts and child controls, and runs the loop that keeps a modal window open.
 * A window made here carries its MessageTarget pointer in its user data, so one window procedure
 * serves every such object. Client sizes and child rectangles arrive in real pixels; MakeFont and
 * ScaledRect are where design values are scaled. Actions for after painting wait in one shared
 * list that a thread timer empties, so their thread must keep pumping messages.
 */
#include "wizard/win32/window_kit.h"

#include <commctrl.h>

#include <vector>

#include "common/user_interface.h"
#include "install/controls.h"
#include "platform/win32/wide.h"

namespace vq::wingui {

namespace {
constexpr const wchar_t* kTargetClass = L"VantiqoInstallWindow";

// Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find a null pointer and get default
// handling. The target must outlive its window, since the pointer is never cleared here.
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* target = reinterpret_cast<MessageTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (target && target->OnMessage(window, message, wParam, lParam, result)) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class on first use and keeps the atom for later windows.
ATOM TargetClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = kTargetClass;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

// Looked up at run time so the program still starts where user32 lacks the function; the result is
// then null. F must match the real signature and calling convention.
template <typename F>
F UserFunction(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}
}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = UserFunction<GetDpiForWindowFn>("GetDpiForWindow");
  const UINT dpi = getDpi && window ? getDpi(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

// Call before the process creates its first window: Windows fixes the awareness by then.
void DeclareDpiAwareness() {
  using ContextFn = BOOL(WINAPI*)(HANDLE);
  const auto setContext = UserFunction<ContextFn>("SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is -4, _PER_MONITOR_AWARE -3.
  if (setContext && (setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) ||
                     setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3)))))
    return;
  SetProcessDPIAware();
}

// A negative lfHeight asks for character height without internal leading: at 144 DPI the default
// is -16, and a pixelHeight of 20 gives -30. The caller owns the font.
HFONT MakeFont(FontFace face, unsigned style, const Scale& scale, int pixelHeight) {
  LOGFONTW font{};
  // 8 points: 11 pixels at 96 DPI.
  font.lfHeight = pixelHeight > 0 ? -scale(pixelHeight) : -MulDiv(8, scale.dpi, 72);
  font.lfWeight = (style & kBold) ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (style & kItalic) ? TRUE : FALSE;
  font.lfUnderline = (style & kUnderline) ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(font.lfFaceName, face == kTahoma ? L"Tahoma" : L"MS Sans Serif", LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

// The target already receives messages while CreateWindowExW runs, before the caller has the
// handle.
HWND CreateTargetWindow(MessageTarget* target, DWORD exStyle, DWORD style, const wchar_t* caption, HWND owner,
                        int clientWidth, int clientHeight) {
  RECT outer{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  return CreateWindowExW(exStyle, MAKEINTATOM(TargetClass()), caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                         outer.right - outer.left, outer.bottom - outer.top, owner, nullptr,
                         GetModuleHandleW(nullptr), target);
}

// Offsets start at the work area's own origin, which can be negative on a second monitor. A
// 400-pixel window in a 1920-pixel area starts 760 pixels in.
void CentreOnScreen(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& work = info.rcWork;
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - w) / 2,
               work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateChild(const wchar_t* windowClass, const std::string& text, DWORD style, DWORD exStyle, HWND parent,
                 int id, const RECT& place, HFONT font) {
  HWND child =
      CreateWindowExW(exStyle, windowClass, win32::Wide(text).c_str(), WS_CHILD | style, place.left,
                      place.top, place.right - place.left, place.bottom - place.top, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

// Width is scaled apart from left, so equal design widths stay equal in pixels. At 120 DPI, left
// 10 and width 10 give 13 and 26, though 20 alone scales to 25.
RECT ScaledRect(const Scale& scale, int left, int top, int width, int height) {
  const int l = scale(left), t = scale(top);
  return RECT{l, t, l + scale(width), t + scale(height)};
}

namespace {
// On WM_PAINT the fill comes first, then the default procedure draws frame and caption over it.
LRESULT CALLBACK GroupProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_ERASEBKGND || message == WM_PAINT) {
    RECT inside;
    GetClientRect(group, &inside);
    HDC dc = message == WM_ERASEBKGND ? reinterpret_cast<HDC>(wParam) : GetDC(group);
    FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
    if (message == WM_ERASEBKGND) return 1;
    ReleaseDC(group, dc);
  }
  return DefSubclassProc(group, message, wParam, lParam);
}
}  // namespace

void FillGroupBox(HWND group) {
  // Without this style the fill would paint over the sibling controls lying in front.
  SetWindowLongPtrW(group, GWL_STYLE, GetWindowLongPtrW(group, GWL_STYLE) | WS_CLIPSIBLINGS);
  SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowSubclass(group, GroupProc, 2, 0);
}

namespace {
std::vector<std::function<void()>>& Pending() {
  static std::vector<std::function<void()>> pending;
  return pending;
}
void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD) {
  // Timers repeat until killed.
  KillTimer(nullptr, id);
  // Taken out before running, so an action may call AfterPainting again; its new entry waits for
  // the next timer.
  auto actions = std::move(Pending());
  Pending().clear();
  for (auto& action : actions) action();
}
}  // namespace

void AfterPainting(std::function<void()> action) {
  Pending().push_back(std::move(action));
  SetTimer(nullptr, 0, USER_TIMER_MINIMUM, RunPending);
}

void RunModalLoop(HWND window, HWND owner, const std::function<bool()>& done) {
  if (owner) EnableWindow(owner, FALSE);
  MSG message;
  // The conditions are tested only between messages, so a change made without one must post
  // something to wake GetMessageW, as BeginClosing does with WM_NULL.
  while (!done() && !ProgramClosing() && IsWindow(window)) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT is posted again so that the outer loop ends too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (owner) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
}

}  // namespace vq::wingui
