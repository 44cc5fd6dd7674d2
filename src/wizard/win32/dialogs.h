#pragma once
// The installer's small windows on Win32: the licence agreement (TForm2), the
// privacy policy (TfrmOsobowe) and the update notice (TfrmUpdate), created
// once and shown modally, keeping their state between showings; the messages
// and the yes/no question as task dialogs with their own buttons; the folder
// picker and the save dialog of the shell.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/user_interface.h"
#include "wizard/win32/backdrop.h"
#include "wizard/win32/window_kit.h"

namespace vq::wingui {

// A modal window of the installer: its controls by design name.
class SmallWindow : public MessageTarget {
 public:
  ~SmallWindow() override;
  HWND Handle() const { return window_; }
  HWND Control(std::string_view name) const;
  // Shows the window modally over `owner`; the hook sees it once painted.
  void Run(HWND owner, const ShownHook& shown);

 protected:
  HWND Add(const char* name, const wchar_t* windowClass, const std::string& text, DWORD style,
           const RECT& place, HFONT font, HWND parent = nullptr);
  void Finish() { done_ = true; }
  bool OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  virtual void Command(int id, int code) = 0;

  HWND window_ = nullptr;
  Scale scale_;
  HFONT font_ = nullptr;
  std::vector<std::pair<std::string, HWND>> controls_;
  bool done_ = false;
};

class LicenceWindow final : public SmallWindow {
 public:
  LicenceWindow(HWND owner, const Scale& scale);
  // True when left with "Yes" chosen and "Next >>>".
  bool Run(HWND owner, const ShownHook& shown);
  // "Yes" is chosen (as the user left it).
  bool Chosen() const;
  void Choose(bool yes);

 private:
  void Command(int id, int code) override;
  bool accepted_ = false;
};

class PrivacyWindow final : public SmallWindow {
 public:
  PrivacyWindow(HWND owner, const Scale& scale);

 private:
  bool OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Command(int id, int code) override;
  void Layout(int width, int height);
};

class UpdateNoticeWindow final : public SmallWindow {
 public:
  UpdateNoticeWindow(HWND owner, const Scale& scale);
  ~UpdateNoticeWindow() override;

 private:
  bool OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Command(int id, int code) override;
  Picture banner_, icon_;
  Backdrop backdrop_;
  HFONT text_ = nullptr, warning_ = nullptr;
};

// A task dialog with the given buttons (labels exactly as given); returns the
// index of the button that closed it, -1 when closed otherwise.
int TaskMessage(HWND owner, std::string_view caption, std::string_view text, MessageKind icon,
                const std::vector<std::string>& buttons, const ShownHook& shown);
// The button ids of TaskMessage: the first button is kFirstButtonId.
inline constexpr int kFirstButtonId = 100;

// The shell's folder picker with a title; a Windows path, nothing when cancelled.
std::optional<std::string> BrowseForFolder(HWND owner, std::string_view title);
// The shell's save dialog; "Plit tekstowy|*.log" pairs are its filter.
std::optional<std::string> BrowseForSaveFile(HWND owner, std::string_view proposedName,
                                             std::string_view extension, std::string_view filter);

// Loads a RichEdit class; its name, or nullptr when none can be loaded.
const wchar_t* RichEditClass();
// Fills a RichEdit with a simple HTML text; its links open the browser.
void FillRichEdit(HWND edit, std::string_view html, const Scale& scale);
// The text and address of every link of a filled RichEdit, in order.
std::vector<std::pair<std::string, std::string>> RichEditLinks(HWND edit);
// Where a clicked link's address goes: the shell's "open" unless replaced
// (an empty function puts the shell back), so tests start no browser.
void SetLinkOpener(std::function<void(const std::string& address)> opener);

}  // namespace vq::wingui
