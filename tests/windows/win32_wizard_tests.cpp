// The Win32 wizard window wired to its controller, in this Wine prefix, on
// the stand-in service: a whole installation driven by messages to the real
// controls, the pages, the dialogs and the design places at 96 and 144 DPI.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <richedit.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "install/controls.h"
#include "install/wizard.h"
#include "platform/win32/wide.h"
#include "scratch_machine.h"
#include "shown_dialog.h"
#include "tiny_service.h"
#include "wizard/controller_events.h"
#include "wizard/win32/control_text.h"
#include "wizard/win32/dialogs.h"
#include "wizard/win32/wizard_window.h"

namespace vq {
namespace {

using wingui::WizardWindow;

// The texts of a window's buttons (a task dialog's own buttons are children).
std::vector<std::string> ButtonTexts(HWND window) {
  std::vector<std::string> texts;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (lstrcmpiW(cls, L"Button") == 0)
          reinterpret_cast<std::vector<std::string>*>(out)->push_back(wingui::ControlText(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The task dialog this thread shows now.
HWND OpenTaskDialog() { return test::ShownDialogOf(GetCurrentThreadId()); }

// A shown shell dialog of `thread` ("#32770"); waits a bounded time for it.
HWND AwaitShellDialog(DWORD thread, std::chrono::seconds limit = std::chrono::seconds(8)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    HWND found = test::ShownDialogOf(thread);
    if (found) return found;
    Sleep(20);
  }
  return nullptr;
}

// A window's text read from another thread, bounded.
std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                      &copied);
  return win32::Utf8(text);
}

// Every child of a dialog: class, id and text.
struct Child {
  std::wstring cls;
  int id;
  HWND window;
};
std::vector<Child> ChildrenOf(HWND dialog) {
  std::vector<Child> out;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM list) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        reinterpret_cast<std::vector<Child>*>(list)->push_back({cls, GetDlgCtrlID(child), child});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// What a person does in a shell dialog, from another thread while it is modal.
class ShellDialogHand {
 public:
  explicit ShellDialogHand(std::function<void(HWND)> act)
      : thread_([this, act = std::move(act), owner = GetCurrentThreadId()] {
          dialog_ = AwaitShellDialog(owner);
          if (!dialog_) return;
          act(dialog_);
          // Whatever the act did, the modal loop must end, or the test hangs.
          for (int i = 0; i < 200 && IsWindow(dialog_); ++i) Sleep(20);
          if (IsWindow(dialog_)) PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
        }) {}
  ~ShellDialogHand() { Join(); }
  // The dialog it found (nullptr: none within the limit).
  HWND Join() {
    if (thread_.joinable()) thread_.join();
    return dialog_;
  }

 private:
  HWND dialog_ = nullptr;
  std::thread thread_;
};

// A text's extent in `control`'s font: on one line, or broken into lines no
// wider than `wrapWidth` as a static control breaks them.
SIZE TextExtent(HWND control, const std::string& text, int wrapWidth = 0) {
  const std::wstring wide = win32::Wide(text);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT r{0, 0, wrapWidth, 0};
  DrawTextW(dc, wide.c_str(), -1, &r,
            DT_CALCRECT | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// Runs this program again as a child, in this prefix, with `filter` and
// `environment` (NAME=VALUE) added; its exit status, or -1 when it did not end
// within the limit.
int RunChild(const std::string& filter, const std::wstring& name, const std::wstring& value) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                         win32::Wide(filter);
  SetEnvironmentVariableW(name.c_str(), value.c_str());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  const BOOL made =
      CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child);
  SetEnvironmentVariableW(name.c_str(), nullptr);
  if (!made) return -1;
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(child.hProcess, 180000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(child.hProcess, &status);
  } else {
    TerminateProcess(child.hProcess, 1);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(status);
}

// HKCU\Control Panel\Desktop\LogPixels, which Wine reads when a process starts.
std::optional<DWORD> LogPixels() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}
bool SetLogPixels(std::optional<DWORD> dpi) {
  if (!dpi)
    return RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels") == ERROR_SUCCESS;
  return RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &*dpi,
                         sizeof *dpi) == ERROR_SUCCESS;
}

class Win32Wizard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const INITCOMMONCONTROLSEX controls{
        sizeof(INITCOMMONCONTROLSEX),
        ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
  }

  void SetUp() override {
    SetProgramClosing(false);
    settings_ = Settings::FromEnvironment();
    service_ = test::StartTinyService(settings_);
  }

  void TearDown() override {
    SetProgramClosing(true);
    link_.reset();
    wizard_.reset();
    window_.reset();
    SetProgramClosing(false);
  }

  void Start(int dpi = 96, std::vector<std::string> args = {}) {
    window_ = std::make_unique<WizardWindow>(dpi);
    window_->SetDialogAnswers(&board_);
    board_.Always(dialog::kLicence, DialogAnswer::WhenShown(true));
    board_.Otherwise(DialogAnswer::WhenShown(false));
    board_.onShown = [this](std::string_view id) { Seen(id); };
    wizard_ = std::make_unique<Wizard>(*machine_, settings_, *window_, std::move(args));
    window_->SetReplay([this](WizardView& view) { wizard_->Replay(view); });
    link_ = std::make_unique<gui::ControllerEvents>(*wizard_);
    window_->SetEvents(link_.get());
    started_ = wizard_->FormCreate();
    if (started_ == StartOutcome::Wizard) window_->ShowCentred();
  }

  // What each modal window showed while it stood open.
  void Seen(std::string_view id) {
    seen_.emplace_back(id);
    if (id == dialog::kLicence) {
      licenceShowedYes_ =
          SendMessageW(window_->Licence().Control("Accept"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    } else if (id != dialog::kPrivacyPolicy && id != dialog::kUpdateNotice) {
      buttons_ = ButtonTexts(OpenTaskDialog());
    }
  }

  HWND W(const char* name) const { return window_->Control(name); }
  bool Shown(const char* name) const { return IsWindowVisible(W(name)) != FALSE; }
  bool Checked(const char* name) const { return SendMessageW(W(name), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void Click(const char* name) { SendMessageW(W(name), BM_CLICK, 0, 0); }
  // A label or picture takes a click as the mouse gives it.
  void ClickStatic(const char* name) {
    SendMessageW(W(name), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(W(name), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  }
  void Type(const char* name, const std::string& text) {
    const std::wstring wide = win32::Wide(text);
    SendMessageW(W(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  // A key as the keyboard delivers it: posted to the control, through the window's loop.
  void Key(HWND target, WPARAM key, bool ctrl = false, bool alt = false) {
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_MENU] = alt ? 0x80 : 0;
    SetKeyboardState(state);
    PostMessageW(target, alt && !ctrl ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1);
    PostMessageW(target, alt && !ctrl ? WM_SYSKEYUP : WM_KEYUP, key, 0xC0000001);
    window_->ProcessPendingEvents();
    state[VK_CONTROL] = state[VK_MENU] = 0;
    SetKeyboardState(state);
  }
  void SelectRow(const char* list, int row) {
    ListView_SetItemState(W(list), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Turns the window's loop until `done` holds; bounded.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      window_->ProcessPendingEvents();
    }
    return true;
  }
  // Client place of a control in the wizard window.
  RECT Place(HWND control) const {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window_->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // Every control seen at start stands at its design place scaled by DPI / 96,
  // within a pixel, in a window of the scaled outer size.
  void ExpectDesignPlaces(int dpi) {
    const wingui::Scale scale{dpi};
    RECT outer;
    GetWindowRect(window_->Handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, scale(kWindowWidth)) << dpi;
    EXPECT_EQ(outer.bottom - outer.top, scale(kWindowHeight)) << dpi;
    for (const auto& d : WizardControls()) {
      const RECT r = Place(W(d.name));
      EXPECT_NEAR(r.left, scale(d.left), 1) << d.name << " at " << dpi;
      EXPECT_NEAR(r.top, scale(d.top), 1) << d.name << " at " << dpi;
      if (d.width > 0) {
        EXPECT_NEAR(r.right - r.left, scale(d.width), 1) << d.name << " at " << dpi;
      }
      if (d.height > 0) {
        EXPECT_NEAR(r.bottom - r.top, scale(d.height), 1) << d.name << " at " << dpi;
      }
    }
  }

  // Every text the window shows at start fits its control in the control's
  // own font: labels broken into lines as they wrap, button, check box and
  // radio texts beside what the control draws itself, combo box items, and
  // every status the download list's status column can show.
  void ExpectTextsFit(int dpi) {
    const wingui::Scale scale{dpi};
    const auto fits = [&](HWND control, const std::string& text, int width, int height, bool wraps,
                          const std::string& what) {
      if (text.empty()) return;
      const SIZE size = TextExtent(control, text, wraps ? width : 0);
      EXPECT_LE(size.cx, width) << what << " \"" << text << "\" at " << dpi;
      EXPECT_LE(size.cy, height) << what << " \"" << text << "\" at " << dpi;
    };
    const int box = GetSystemMetrics(SM_CXMENUCHECK) + scale(4);  // a check box's or radio's mark and gap
    for (const auto& d : WizardControls()) {
      HWND w = W(d.name);
      const RECT r = Place(w);
      const int width = r.right - r.left, height = r.bottom - r.top;
      const std::string text = wingui::ControlText(w);
      switch (d.kind) {
        case ControlKind::Label:
        case ControlKind::LinkLabel:
          fits(w, text, width, height, true, d.name);
          break;
        case ControlKind::Button:
          fits(w, text, width - 2 * scale(3) - (*d.picture ? scale(20) : 0), height, false, d.name);
          break;
        case ControlKind::CheckBox:
          fits(w, text, width - box, height, false, d.name);
          break;
        case ControlKind::RadioGroup:
          fits(w, text, width - scale(16), height, false, d.name);
          for (HWND radio : window_->RegionButtons()) {
            const RECT b = Place(radio);
            fits(radio, wingui::ControlText(radio), b.right - b.left - box, b.bottom - b.top, false, "radio");
          }
          break;
        case ControlKind::ComboBox:
          if (d.items)
            for (const auto& item : *d.items)
              fits(w, item, width - GetSystemMetrics(SM_CXVSCROLL) - scale(4), height, false, d.name);
          break;
        case ControlKind::ListView:
          if (d.statuses) {
            const int column = ListView_GetColumnWidth(w, d.statusColumn);
            for (const auto& status : *d.statuses) {
              const int need = ListView_GetStringWidth(w, win32::Wide(status).c_str()) + scale(12);
              EXPECT_LE(need, column) << d.name << " \"" << status << "\" at " << dpi;
            }
          }
          break;
        default:
          break;
      }
    }
  }

  void ToGroupPage() {
    Type(ctl::edtMail, "jan.kowalski@example.com");
    Type(ctl::edtPassword, "jan.kowalski@example.com");
    Click(ctl::InstallButon);
    ASSERT_TRUE(Shown(ctl::ListaInwestycji));
    ASSERT_TRUE(Shown(ctl::Dalej3));
  }

  test::ScratchMachine machine_;
  Settings settings_;
  std::unique_ptr<test::TinyService> service_;
  std::unique_ptr<WizardWindow> window_;
  std::unique_ptr<Wizard> wizard_;
  std::unique_ptr<gui::ControllerEvents> link_;
  StartOutcome started_ = StartOutcome::Ended;
  DialogAnswers board_;
  bool licenceShowedYes_ = false;
  std::vector<std::string> seen_;
  std::vector<std::string> buttons_;
};

TEST_F(Win32Wizard, AWholeInstallationRunsFromTheKeyboardAndMouseToTheFinishPage) {
  Start();
  ASSERT_EQ(started_, StartOutcome::Wizard);
  ToGroupPage();
  EXPECT_EQ(seen_, std::vector<std::string>{"licence"});
  ASSERT_GT(ListView_GetItemCount(W(ctl::ListaInwestycji)), 0);
  // The group is ticked from the keyboard; each press turns it over.
  SelectRow(ctl::ListaInwestycji, 0);
  for (const int picture : {1, 0, 1}) {
    Key(W(ctl::ListaInwestycji), VK_SPACE);
    EXPECT_EQ(window_->RowPicture(ctl::ListaInwestycji, 0), picture);
  }
  const std::string chosen = wizard_->Form().groups.at(0).caption;
  Click(ctl::Dalej3);
  ASSERT_TRUE(PumpUntil([&] { return Shown(ctl::Dalej4) || wizard_->Closed(); }));
  EXPECT_EQ(wingui::ControlText(W(ctl::lbl1)), "Installation successful!");
  // The list shows the controller's rows; the chosen group ended with a tick.
  const auto& rows = wizard_->Form().downloads;
  ASSERT_EQ(ListView_GetItemCount(W(ctl::Pobieram)), static_cast<int>(rows.size()));
  bool chosenFinished = false;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    wchar_t status[128] = {};
    ListView_GetItemText(W(ctl::Pobieram), static_cast<int>(row), 2, status, 128);
    EXPECT_EQ(window_->RowPicture(ctl::Pobieram, static_cast<int>(row)), rows[row].picture) << row;
    EXPECT_EQ(win32::Utf8(status), rows[row].subItems.at(1)) << row;
    if (rows[row].caption == chosen)
      chosenFinished = rows[row].picture == 1 && win32::Utf8(status) == "Finished";
  }
  EXPECT_TRUE(chosenFinished) << chosen;
  // The log view shows the lines the run added, the last one last.
  const std::string memo = wingui::ControlText(W(ctl::Memo4));
  ASSERT_FALSE(wizard_->LogLines().empty());
  EXPECT_TRUE(memo.ends_with(wizard_->LogLines().back())) << memo;
  EXPECT_NE(memo.find("\r\nThread Start"), std::string::npos);
  ClickStatic(ctl::lblRun);  // untick "Start Vantiqo "
  EXPECT_FALSE(Checked(ctl::cbRun));
  Click(ctl::Dalej4);
  EXPECT_EQ(wizard_->Outcome(), InstallOutcome::Success);
  EXPECT_TRUE(window_->Closing());
  EXPECT_TRUE(machine_->FileExists("C:\\ProgramData\\vantiqo\\Settings\\settings.db"));
}

TEST_F(Win32Wizard, ARefusedLicenceKeepsTheAccountPageAndTheNextShowingRemembersYes) {
  Start();
  Type(ctl::edtMail, "jan.kowalski@example.com");
  Type(ctl::edtPassword, "jan.kowalski@example.com");
  board_.Always(dialog::kLicence, DialogAnswer::WhenShown(false));
  Click(ctl::InstallButon);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0], "licence");
  EXPECT_EQ(seen_[1], window_->MessagesShown().back());
  EXPECT_EQ(buttons_, std::vector<std::string>{"OK"});
  EXPECT_TRUE(Shown(ctl::edtMail));
  EXPECT_TRUE(Shown(ctl::InstallButon));
  EXPECT_FALSE(Shown(ctl::ListaInwestycji));
  // Chosen "Yes" once, the agreement shows it again.
  PostMessageW(window_->Licence().Control("Accept"), BM_CLICK, 0, 0);
  window_->ProcessPendingEvents();
  EXPECT_TRUE(IsWindowEnabled(window_->Licence().Control("Button1")));
  board_.Always(dialog::kLicence, DialogAnswer::WhenShown(true));
  seen_.clear();
  Click(ctl::InstallButon);
  EXPECT_TRUE(licenceShowedYes_);
  EXPECT_TRUE(Shown(ctl::ListaInwestycji));
}

TEST_F(Win32Wizard, TheAdvancedPagesGoBackAndForthToTheSamePlaces) {
  Start();
  Type(ctl::edtMail, "jan.kowalski@example.com");
  Type(ctl::edtPassword, "jan.kowalski@example.com");
  ClickStatic(ctl::Label1);
  ASSERT_TRUE(Checked(ctl::cbAdv));
  Click(ctl::InstallButon);
  ASSERT_TRUE(Shown(ctl::Dalej1));
  const RECT folder = Place(W(ctl::KatalogEXE));
  EXPECT_EQ(folder.left, 142);
  EXPECT_EQ(folder.top, 182);
  EXPECT_FALSE(Shown(ctl::edtMail));
  Click(ctl::Dalej1);
  ASSERT_TRUE(Shown(ctl::Dalej2));
  EXPECT_EQ(Place(W(ctl::edtProxy)).top, 132);
  EXPECT_FALSE(IsWindowEnabled(W(ctl::edtProxy)));
  Click(ctl::cbProxy);
  EXPECT_TRUE(IsWindowEnabled(W(ctl::edtProxy)));
  Click(ctl::wstecz2);
  EXPECT_EQ(Place(W(ctl::KatalogEXE)).top, folder.top);
  EXPECT_GT(Place(W(ctl::edtProxy)).top, 325);
  Click(ctl::wstecz1);
  EXPECT_TRUE(Shown(ctl::edtMail));
  EXPECT_GT(Place(W(ctl::KatalogEXE)).top, 325);
}

TEST_F(Win32Wizard, CtrlAltTShowsTheDiagnosticsAndCtrlTOrAltTDoNot) {
  Start();
  struct Case {
    bool ctrl, alt, shown;
  };
  for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    Key(W(ctl::edtMail), 'T', c.ctrl, c.alt);
    EXPECT_EQ(Shown(ctl::Button1), c.shown) << c.ctrl << c.alt;
    EXPECT_EQ(Shown(ctl::test), c.shown) << c.ctrl << c.alt;
  }
  // "Pokaz log": the update notice, then the log view and "Zapisz log".
  Click(ctl::Button1);
  EXPECT_EQ(seen_.back(), dialog::kUpdateNotice);
  EXPECT_TRUE(Shown(ctl::Memo4));
  EXPECT_TRUE(Shown(ctl::Button3));
}

TEST_F(Win32Wizard, PolishLettersAndAMailOutsideAsciiReachTheController) {
  Start();
  const std::string mail = "zażółć.gęślą@jaźń.pl";
  Type(ctl::edtMail, mail);
  EXPECT_EQ(wizard_->Form().account.email, mail);
  EXPECT_EQ(wingui::ControlText(W(ctl::edtMail)), mail);
  // The phone field's filter drops letters and keeps digits.
  SendMessageW(W(ctl::edtTel), WM_CHAR, 'a', 0);
  SendMessageW(W(ctl::edtTel), WM_CHAR, '7', 0);
  EXPECT_EQ(wingui::ControlText(W(ctl::edtTel)), "7");
}

TEST_F(Win32Wizard, TheLicenceShowsItsHeadingsBulletsAndAMarkedLink) {
  Start();
  HWND text = window_->Licence().Control("HTMLCredit1");
  const std::string shown = wingui::ControlText(text);
  EXPECT_NE(shown.find("VANTIQO SOFTWARE LICENCE AGREEMENT"), std::string::npos);
  EXPECT_NE(shown.find("education;"), std::string::npos);
  const auto links = wingui::RichEditLinks(text);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].first, "www.vantiqo.example");
  EXPECT_EQ(links[0].second, "http://www.vantiqo.example");
  // The list's items are bulleted paragraphs of the control itself.
  int bullets = 0;
  const auto lines = static_cast<int>(SendMessageW(text, EM_GETLINECOUNT, 0, 0));
  for (int line = 0; line < lines; ++line) {
    const auto first = static_cast<LONG>(SendMessageW(text, EM_LINEINDEX, line, 0));
    SendMessageW(text, EM_SETSEL, first, first);
    PARAFORMAT2 para{};
    para.cbSize = sizeof para;
    SendMessageW(text, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
    bullets += para.wNumbering == PFN_BULLET;
  }
  EXPECT_EQ(bullets, 3);
}

// The shell's own dialogs, with no answer on the board: a hand on another
// thread reads and fills the real controls while the dialog is modal.
class Win32ShellDialogs : public Win32Wizard {
 protected:
  static constexpr int kFileName = 1152, kFileType = 1136;  // the item dialog's edit and filter

  void SetUp() override {
    Win32Wizard::SetUp();
    Start();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = win32::Utf8(temp) + "vq-shell-dialogs";
    CreateDirectoryW(win32::Wide(folder_).c_str(), nullptr);
  }
  void TearDown() override {
    for (const char* name : {"\\saved.log", "\\a.log", "\\b.txt"})
      DeleteFileW(win32::Wide(folder_ + name).c_str());
    RemoveDirectoryW(win32::Wide(folder_).c_str());
    Win32Wizard::TearDown();
  }
  static void Write(HWND control, const std::string& text) {
    const std::wstring wide = win32::Wide(text);
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG,
                        2000, nullptr);
  }
  // Waits a bounded time for `done`, from the hand's thread.
  static bool Await(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      Sleep(20);
    }
    return false;
  }
  static std::vector<std::string> ListedNames(HWND dialog) {
    std::vector<std::string> names;
    for (const Child& c : ChildrenOf(dialog)) {
      if (c.cls != L"SysListView32") continue;
      const auto count = static_cast<int>(SendMessageW(c.window, LVM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(c.window, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        names.push_back(win32::Utf8(text));
      }
    }
    return names;
  }
  bool Exists(const std::string& path) const {
    return GetFileAttributesW(win32::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string folder_;
};

TEST_F(Win32ShellDialogs, TheFolderBrowserIsTitledPicksATypedFolderAndCancels) {
  // The folder picture, through the controller: the chosen folder lands in the edit.
  window_->SetDialogAnswers(nullptr);
  std::string title;
  bool closed = false;
  {
    ShellDialogHand hand([&](HWND d) {
      title = TextOf(d);
      Write(GetDlgItem(d, kFileName), folder_);
      PostMessageW(d, WM_COMMAND, IDOK, 0);
      closed = Await([d] { return !IsWindow(d); });
    });
    ClickStatic(ctl::Image3);
    ASSERT_NE(hand.Join(), nullptr) << "no folder browser came up";
  }
  EXPECT_EQ(title, "Select a directory");
  EXPECT_TRUE(closed);
  EXPECT_EQ(wingui::ControlText(W(ctl::KatalogEXE)), folder_ + "\\vantiqo\\");

  // Cancelled: nothing chosen, and the edit keeps its folder.
  ShellDialogHand cancel([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(window_->PickFolder("Select a directory"), std::nullopt);
  EXPECT_NE(cancel.Join(), nullptr);
  ShellDialogHand again([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
  ClickStatic(ctl::Image3);  // a cancelled browse through the controller
  EXPECT_NE(again.Join(), nullptr);
  EXPECT_EQ(wingui::ControlText(W(ctl::KatalogEXE)), folder_ + "\\vantiqo\\");
}

TEST_F(Win32ShellDialogs, TheSaveDialogProposesTheLogFiltersItAndAddsTheExtension) {
  for (const char* name : {"\\a.log", "\\b.txt"}) {
    HANDLE file = CreateFileW(win32::Wide(folder_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  // "Zapisz log" after the diagnostic keys; the board answers the update notice first.
  Key(W(ctl::edtMail), 'T', true, true);
  Click(ctl::Button1);
  ASSERT_TRUE(Shown(ctl::Button3));
  window_->SetDialogAnswers(nullptr);
  std::string proposed;
  std::vector<std::string> filters, listed;
  bool closed = false;
  {
    ShellDialogHand hand([&](HWND d) {
      HWND type = GetDlgItem(d, kFileType);
      proposed = TextOf(GetDlgItem(d, kFileName));
      const auto count = static_cast<int>(SendMessageW(type, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        SendMessageW(type, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        filters.push_back(win32::Utf8(text));
      }
      // Into the folder: its list shows only what the filter lets through.
      Write(GetDlgItem(d, kFileName), folder_);
      PostMessageW(d, WM_COMMAND, IDOK, 0);
      Await([&] {  // the list of the folder left can still stand a moment
        const auto names = ListedNames(d);
        return std::find(names.begin(), names.end(), "a.log") != names.end();
      });
      listed = ListedNames(d);
      // A bare name: the dialog adds the default extension.
      Write(GetDlgItem(d, kFileName), "saved");
      PostMessageW(d, WM_COMMAND, IDOK, 0);
      closed = Await([d] { return !IsWindow(d); });
    });
    Click(ctl::Button3);
    ASSERT_NE(hand.Join(), nullptr) << "no save dialog came up";
  }
  EXPECT_EQ(proposed, "Zelvaro_instalator");
  EXPECT_EQ(filters, std::vector<std::string>{"Plit tekstowy"});
  EXPECT_EQ(listed, std::vector<std::string>{"a.log"});
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Exists(folder_ + "\\saved.log")) << "the log was not saved with its extension";

  ShellDialogHand cancel([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(window_->AskSaveFile("Zelvaro_instalator", "log", "Plit tekstowy|*.log"), std::nullopt);
  EXPECT_NE(cancel.Join(), nullptr);

  // Wine 8 takes a bare name's extension from the chosen filter, so only with
  // no filter does the default extension show.
  ShellDialogHand bare([&](HWND d) {
    Write(GetDlgItem(d, kFileName), folder_ + "\\bare");
    PostMessageW(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(wingui::BrowseForSaveFile(nullptr, "x", "log", ""), folder_ + "\\bare.log");
  EXPECT_NE(bare.Join(), nullptr);
}

TEST_F(Win32Wizard, AClickOnTheLicenceLinkOpensItsAddressAndElsewhereNothing) {
  Start();
  std::vector<std::string> opened;
  HWND text = window_->Licence().Control("HTMLCredit1");
  FINDTEXTEXW find{{0, -1}, L"www.vantiqo.example", {}};
  const auto link =
      static_cast<LONG>(SendMessageW(text, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find)));
  ASSERT_GE(link, 0);
  wingui::SetLinkOpener([&](const std::string& address) { opened.push_back(address); });
  struct Case {
    LONG at;
    std::vector<std::string> opened;
  };
  for (const Case& c : {Case{link + 3, {"http://www.vantiqo.example"}}, Case{2, {}}}) {
    opened.clear();
    const auto point = static_cast<DWORD>(SendMessageW(text, EM_POSFROMCHAR, c.at, 0));
    const LPARAM where = MAKELPARAM(LOWORD(point) + 1, HIWORD(point) + 2);
    SendMessageW(text, WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(text, WM_LBUTTONUP, 0, where);
    EXPECT_EQ(opened, c.opened) << "at " << c.at;
  }
  wingui::SetLinkOpener(nullptr);
}

TEST_F(Win32Wizard, TheUninstallQuestionHasExactlyYesAndNo) {
  Start(96, {"UNINSTALL"});
  EXPECT_EQ(started_, StartOutcome::Ended);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_[0], window_->MessagesShown().at(0));
  EXPECT_EQ(buttons_, (std::vector<std::string>{"Yes", "No"}));
}

// A reset draws again only the rows that differ; whatever came before, the
// list then shows exactly the rows of the last reset.
TEST_F(Win32Wizard, ListResetsShowExactlyTheirRows) {
  Start();
  WizardView& view = *window_;
  auto shown = [&] {
    std::vector<std::string> rows;
    for (int i = 0; i < ListView_GetItemCount(W(ctl::Pobieram)); ++i) {
      wchar_t name[64] = {}, status[64] = {};
      ListView_GetItemText(W(ctl::Pobieram), i, 1, name, 64);
      ListView_GetItemText(W(ctl::Pobieram), i, 2, status, 64);
      rows.push_back(win32::Utf8(name) + "/" + win32::Utf8(status) + "/" +
                     std::to_string(window_->RowPicture(ctl::Pobieram, i)));
    }
    return rows;
  };
  const std::vector<std::vector<ListRow>> resets = {
      {{"a", {"a", "waiting..."}, 2}},
      {{"a", {"a", "waiting..."}, 2}, {"b", {"b", "waiting..."}, 2}, {"c", {"c", "waiting..."}, 2}},
      {{"a", {"a", "Finished"}, 1}, {"b", {"b", "waiting..."}, 2}, {"c", {"c", "Downloading..."}, 5}},
      {{"x", {"x", "waiting..."}, 0}, {"b", {"b", "waiting..."}, 2}},
      {},
  };
  for (const auto& rows : resets) {
    view.ListReset(ctl::Pobieram, rows);
    std::vector<std::string> want;
    for (const auto& row : rows)
      want.push_back(row.subItems[0] + "/" + row.subItems[1] + "/" + std::to_string(row.picture));
    EXPECT_EQ(shown(), want);
  }
}

// Under Wine every list change a window makes costs a repaint: a row appended
// or changed sends only what differs, and only a large reset switches the
// list's redraw off and on. What the list shows stays exact throughout.
TEST_F(Win32Wizard, ListChangesSendOnlyWhatDiffers) {
  Start();
  WizardView& view = *window_;
  HWND list = W(ctl::Pobieram);
  std::map<UINT, int> sent;
  const auto count = [](HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) -> LRESULT {
    ++(*reinterpret_cast<std::map<UINT, int>*>(data))[m];
    return DefSubclassProc(w, m, wp, lp);
  };
  SetWindowSubclass(list, count, 0x5E17, reinterpret_cast<DWORD_PTR>(&sent));
  const auto row = [](const std::string& caption, const std::string& status, int picture) {
    return ListRow{caption, {"name " + caption, status, "hidden " + caption}, picture};
  };
  std::vector<ListRow> rows = {row("a", "waiting...", 2)};
  struct Step {
    const char* what;
    std::function<void()> act;
    int redraws, inserts, sets, texts, scrolls;
  };
  const std::vector<Step> steps = {
      {"a first row", [&] { view.ListReset(ctl::Pobieram, rows); }, 0, 1, 0, 2, 0},
      {"a row appended",
       [&] {
         rows.push_back(row("b", "waiting...", 2));
         view.ListReset(ctl::Pobieram, rows);
       },
       0, 1, 0, 2, 0},
      {"many rows appended",
       [&] {
         for (int i = 0; i < 12; ++i) rows.push_back(row("r" + std::to_string(i), "waiting...", 2));
         view.ListReset(ctl::Pobieram, rows);
       },
       2, 12, 0, 24, 0},
      {"the picture only",
       [&] { view.ListRowChanged(ctl::Pobieram, 0, rows[0] = row("a", "waiting...", 3)); }, 0, 0, 1, 0, 0},
      {"the status only", [&] { view.ListRowChanged(ctl::Pobieram, 0, rows[0] = row("a", "Finished", 3)); },
       0, 0, 0, 1, 0},
      {"a hidden text only",
       [&] {
         rows[1].subItems[2] = "hidden again";
         view.ListRowChanged(ctl::Pobieram, 1, rows[1]);
       },
       0, 0, 1, 0, 0},
      {"a scroll to the row at the top", [&] { view.ListScrollTo(ctl::Pobieram, 0); }, 0, 0, 0, 0, 0},
  };
  for (const auto& step : steps) {
    sent.clear();
    step.act();
    EXPECT_EQ(sent[WM_SETREDRAW], step.redraws) << step.what;
    EXPECT_EQ(sent[LVM_INSERTITEMW], step.inserts) << step.what;
    EXPECT_EQ(sent[LVM_SETITEMW], step.sets) << step.what;
    EXPECT_EQ(sent[LVM_SETITEMTEXTW], step.texts) << step.what;
    EXPECT_EQ(sent[LVM_SCROLL], step.scrolls) << step.what;
    ASSERT_EQ(ListView_GetItemCount(list), static_cast<int>(rows.size())) << step.what;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE | LVIF_PARAM;
      item.iItem = i;
      ASSERT_TRUE(ListView_GetItem(list, &item));
      const auto* hidden = reinterpret_cast<const ListRow*>(item.lParam);
      wchar_t name[64] = {}, status[64] = {};
      ListView_GetItemText(list, i, 1, name, 64);
      ListView_GetItemText(list, i, 2, status, 64);
      const auto& want = rows[static_cast<std::size_t>(i)];
      EXPECT_EQ(item.iImage, want.picture) << step.what << ", row " << i;
      EXPECT_EQ(win32::Utf8(name), want.subItems[0]) << step.what << ", row " << i;
      EXPECT_EQ(win32::Utf8(status), want.subItems[1]) << step.what << ", row " << i;
      ASSERT_NE(hidden, nullptr);
      EXPECT_EQ(hidden->caption, want.caption) << step.what << ", row " << i;
      EXPECT_EQ(hidden->subItems, std::vector<std::string>{want.subItems[2]}) << step.what << ", row " << i;
    }
  }
  RemoveWindowSubclass(list, count, 0x5E17);
}

// The hidden log view takes its lines in when it is next read or shown, in
// one append; once shown, each line goes in at once. Either way it holds
// every line, in order.
TEST_F(Win32Wizard, TheHiddenLogTakesItsLinesWhenReadOrShown) {
  Start();
  WizardView& view = *window_;
  HWND memo = window_->OfKind(ControlKind::Memo);
  ASSERT_FALSE(IsWindowVisible(memo));
  int appends = 0;
  const auto count = [](HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) -> LRESULT {
    if (m == EM_REPLACESEL) ++*reinterpret_cast<int*>(data);
    return DefSubclassProc(w, m, wp, lp);
  };
  SetWindowSubclass(memo, count, 0x5E18, reinterpret_cast<DWORD_PTR>(&appends));
  const std::string start = wingui::ControlText(memo);
  const std::string before = start.empty() ? "" : start + "\r\n";
  for (const char* line : {"Pobieranie listy plikow", "", "Zażółć"}) view.LogLineAdded(line);
  EXPECT_EQ(appends, 0);
  EXPECT_EQ(wingui::ControlText(memo), before + "Pobieranie listy plikow\r\n\r\nZażółć");
  EXPECT_EQ(appends, 1);
  view.LogLineAdded("po odczycie");
  view.SetVisible(ctl::Memo4, true);
  EXPECT_EQ(appends, 2);
  view.LogLineAdded("widoczny");
  EXPECT_EQ(appends, 3);
  EXPECT_EQ(wingui::ControlText(memo),
            before + "Pobieranie listy plikow\r\n\r\nZażółć\r\npo odczycie\r\nwidoczny");
  view.SetVisible(ctl::Memo4, false);
  view.LogLineAdded("ukryty");
  view.SetText(ctl::Memo4, "od nowa");
  EXPECT_EQ(wingui::ControlText(memo), "od nowa");
  view.LogLineAdded("dalej");
  EXPECT_EQ(wingui::ControlText(memo), "od nowa\r\ndalej");
  RemoveWindowSubclass(memo, count, 0x5E18);
}

// Under Wine each message to a subclassed window asks the server for the
// subclass chain: only the controls whose messages the window takes part in
// (filtered edits, the log view) carry one, not the lists, labels or buttons.
TEST_F(Win32Wizard, OnlyControlsWhoseMessagesTheWindowTakesAreSubclassed) {
  Start();
  const auto subclassed = [](HWND w) {
    return GetPropW(w, L"CC32SubclassInfo") != nullptr || GetPropW(w, L"UxSubclassInfo") != nullptr;
  };
  int handled = 0;
  for (const auto& design : WizardControls()) {
    const bool takes = design.keys != KeyFilter::None || design.kind == ControlKind::Memo;
    // A tooltip subclasses its control; the region's box is filled by a subclass of its own.
    if ((!takes && design.tooltip && *design.tooltip) || design.kind == ControlKind::RadioGroup) continue;
    EXPECT_EQ(subclassed(W(design.name)), takes) << design.name;
    handled += takes ? 1 : 0;
  }
  EXPECT_GE(handled, 2);
  for (HWND radio : window_->RegionButtons()) EXPECT_FALSE(subclassed(radio));
}

// Repaint puts on screen at once what changed, and paints nothing else.
TEST_F(Win32Wizard, RepaintPaintsWhatChangedAndNothingElse) {
  Start();
  WizardView& view = *window_;
  RedrawWindow(window_->Handle(), nullptr, nullptr,
               RDW_UPDATENOW | RDW_ALLCHILDREN);  // the first paint is done
  std::vector<const ControlDesign*> labels;
  for (const auto& design : WizardControls()) {
    if (design.kind == ControlKind::Label && IsWindowVisible(W(design.name))) labels.push_back(&design);
  }
  ASSERT_GE(labels.size(), 2u);
  std::map<HWND, int> paints;
  const auto count = [](HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) -> LRESULT {
    if (m == WM_PAINT) ++(*reinterpret_cast<std::map<HWND, int>*>(data))[w];
    return DefSubclassProc(w, m, wp, lp);
  };
  HWND changed = W(labels[0]->name), kept = W(labels[1]->name);
  for (HWND w : {changed, kept}) SetWindowSubclass(w, count, 0x5E19, reinterpret_cast<DWORD_PTR>(&paints));
  view.SetText(labels[0]->name, "Inny tekst");
  view.Repaint();
  EXPECT_EQ(paints[changed], 1);
  EXPECT_EQ(paints[kept], 0);
  EXPECT_FALSE(GetUpdateRect(changed, nullptr, FALSE));
  EXPECT_FALSE(GetUpdateRect(window_->Handle(), nullptr, FALSE));
  for (HWND w : {changed, kept}) RemoveWindowSubclass(w, count, 0x5E19);
}

// What the window shows at a client point, copied from its device context
// as the screenshots are.
COLORREF ShownAt(HWND window, POINT at) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC dc = GetDC(window);
  HDC copy = CreateCompatibleDC(dc);
  HBITMAP pixel = CreateCompatibleBitmap(dc, 1, 1);
  HGDIOBJ old = SelectObject(copy, pixel);
  BitBlt(copy, 0, 0, 1, 1, dc, at.x, at.y, SRCCOPY);
  const COLORREF colour = GetPixel(copy, 0, 0);
  SelectObject(copy, old);
  DeleteObject(pixel);
  DeleteDC(copy);
  ReleaseDC(window, dc);
  return colour;
}

// Where two controls overlap, the one in front shows: the region group over
// the working display's empty line on the group page, the log view over the
// pictures and the finish page's labels.
// What the window shows in a client rectangle, row by row, as it stands now.
std::vector<std::uint32_t> ShownIn(HWND window, RECT r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC dc = GetDC(window);
  HDC copy = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
  SelectObject(copy, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  GetDIBits(copy, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(window, dc);
  return pixels;
}

TEST_F(Win32Wizard, OverlappingControlsShowTheOneInFront) {
  Start();
  ToGroupPage();
  const RECT group = Place(W(ctl::rgRegion)), line = Place(W(ctl::lblPobieram));
  ASSERT_TRUE(Shown(ctl::lblPobieram));
  ASSERT_LT(group.top, line.bottom) << "the line no longer overlaps the group";
  const RECT first = Place(window_->RegionButtons().front());
  // Inside the group's frame, between its caption and its first item, under the line.
  const POINT band{(group.left + group.right) / 2, std::max(line.top, group.top + 10) + 1};
  ASSERT_LT(band.y, first.top);
  EXPECT_EQ(ShownAt(window_->Handle(), band), GetSysColor(COLOR_BTNFACE));

  Key(W(ctl::Dalej3), 'T', true, true);
  Click(ctl::Button1);
  ASSERT_TRUE(Shown(ctl::Memo4));
  const RECT picture = Place(W(ctl::Image1));
  EXPECT_EQ(
      ShownAt(window_->Handle(), {(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2}),
      ShownAt(window_->Handle(), {Place(W(ctl::Memo4)).right - 40, 8}))
      << "the picture shows through the log view";

  // A control behind the log view that paints itself again, as a button does
  // when the pointer passes over it, stays behind it.
  int covered = 0;
  for (const auto& d : WizardControls()) {
    if (d.kind != ControlKind::Button || !Shown(d.name)) continue;
    const RECT place = Place(W(d.name)), log = Place(W(ctl::Memo4));
    RECT overlap;
    if (!IntersectRect(&overlap, &place, &log)) continue;
    SCOPED_TRACE(d.name);
    ++covered;
    RedrawWindow(W(ctl::Memo4), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const auto front = ShownIn(window_->Handle(), overlap);
    RedrawWindow(W(d.name), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(ShownIn(window_->Handle(), overlap) == front) << "the button paints over the log view";
  }
  EXPECT_GE(covered, 1) << "no shown button lies behind the log view";
}

// The tab order runs through the account page's controls as the design lists
// them, and each edit comes right after its label, which names it for screen
// readers.
TEST_F(Win32Wizard, TheTabOrderFollowsTheDesignAndEachEditFollowsItsLabel) {
  Start();
  std::vector<HWND> designed;
  std::map<HWND, std::string> names;
  for (const auto& d : WizardControls()) {
    HWND w = d.kind == ControlKind::RadioGroup ? window_->RegionButtons().front() : W(d.name);
    names[w] = d.name;
    if ((GetWindowLongPtrW(w, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(w) && IsWindowEnabled(w))
      designed.push_back(w);
  }
  ASSERT_GE(designed.size(), 5u);
  std::vector<std::string> expected, tabbed;
  for (HWND w : designed) expected.push_back(names[w]);
  HWND at = designed.front();
  for (std::size_t i = 0; i < designed.size(); ++i, at = GetNextDlgTabItem(window_->Handle(), at, FALSE))
    tabbed.push_back(names.count(at) ? names[at] : "?");
  EXPECT_EQ(tabbed, expected);

  const auto& controls = WizardControls();
  int edits = 0;
  for (std::size_t i = 1; i < controls.size(); ++i) {
    if (controls[i].kind != ControlKind::Edit || controls[i - 1].kind != ControlKind::Label) continue;
    ++edits;
    EXPECT_EQ(GetWindow(W(controls[i].name), GW_HWNDPREV), W(controls[i - 1].name)) << controls[i].name;
  }
  EXPECT_GE(edits, 2);
}

// A move to a monitor of another DPI (Wine never sends it; the test does):
// every place, size and font takes the new scale.
TEST_F(Win32Wizard, ADpiChangeScalesTheWindowAgain) {
  Start(96);
  HFONT before = reinterpret_cast<HFONT>(SendMessageW(W(ctl::Label15), WM_GETFONT, 0, 0));
  RECT suggested{100, 100, 100 + 917, 100 + 488};
  SendMessageW(window_->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window_->Dpi(), 144);
  const wingui::Scale scale{144};
  RECT outer;
  GetWindowRect(window_->Handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, scale(kWindowWidth));
  for (const char* name : {ctl::edtMail, ctl::cbCUR, ctl::rgRegion, ctl::InstallButon, ctl::Image1}) {
    const auto* d = FindControlDesign(name);
    const RECT r = Place(W(name));
    EXPECT_NEAR(r.left, scale(d->left), 1) << name;
    EXPECT_NEAR(r.top, scale(d->top), 1) << name;
    EXPECT_NEAR(r.right - r.left, scale(d->width), 1) << name;
  }
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(W(ctl::Label15), WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(W(ctl::Label15), WM_GETFONT, 0, 0)), before);
  EXPECT_EQ(font.lfHeight, -MulDiv(8, 144, 72));
}

// After a DPI change the controller's board paints every control again, so
// what the window lost or took on its own is the board's again; the log is
// not doubled, and the small windows follow at the new scale, the licence
// keeping its choice.
TEST_F(Win32Wizard, ADpiChangePaintsTheWindowAndItsSmallWindowsFromTheBoard) {
  Start(96);
  ToGroupPage();
  ASSERT_TRUE(window_->Licence().Chosen());
  SetWindowTextW(W(ctl::Dalej3), L"spoilt");
  ShowWindow(W(ctl::edtMail), SW_SHOW);
  const std::string memo = wingui::ControlText(W(ctl::Memo4));
  ASSERT_NE(memo.find("\r\n"), std::string::npos);
  RECT suggested{0, 0, 917, 488};
  SendMessageW(window_->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  const wingui::Scale scale{144};
  EXPECT_EQ(wingui::ControlText(W(ctl::Dalej3)), wizard_->Control(ctl::Dalej3).text);
  EXPECT_FALSE(Shown(ctl::edtMail));
  const RECT list = Place(W(ctl::ListaInwestycji));
  EXPECT_NEAR(list.left, scale(95), 1);
  EXPECT_NEAR(list.right - list.left, scale(506), 1);
  EXPECT_EQ(wingui::ControlText(W(ctl::Memo4)), memo);
  // Their widths and their buttons' fonts (a height may meet the screen's).
  struct Small {
    HWND window, button;
    int width;
  };
  for (const Small& small :
       {Small{window_->Licence().Handle(), window_->Licence().Control("Button1"), 648},
        Small{window_->Privacy().Handle(), window_->Privacy().Control("Button1"), 572},
        Small{window_->UpdateNotice().Handle(), window_->UpdateNotice().Control("Button1"), 676}}) {
    RECT client;
    GetClientRect(small.window, &client);
    EXPECT_EQ(client.right, scale(small.width)) << small.width;
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(small.button, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, 144, 72)) << small.width;
  }
  EXPECT_TRUE(window_->Licence().Chosen());
  EXPECT_TRUE(IsWindowEnabled(window_->Licence().Control("Button1")));
}

// A bitmap's pixels as 32-bit rows, top first.
std::vector<std::uint32_t> Pixels(HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return pixels;
}

// Each item of the group list's menu shows the row picture the table gives
// it, as the list draws it, at the window's scale (also after a DPI change).
TEST_F(Win32Wizard, TheGroupMenuShowsEachItemsRowPicture) {
  Start(96);
  for (const int dpi : {96, 144}) {
    if (dpi != 96) {
      RECT suggested{0, 0, 917, 488};
      SendMessageW(window_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    }
    const int size = wingui::Scale{dpi}(16);
    HIMAGELIST rows = ListView_GetImageList(W(ctl::ListaInwestycji), LVSIL_SMALL);
    std::vector<std::vector<std::uint32_t>> shown;
    for (const auto& entry : WizardMenuItems()) {
      MENUITEMINFOW item{};
      item.cbSize = sizeof item;
      item.fMask = MIIM_BITMAP;
      ASSERT_TRUE(GetMenuItemInfoW(window_->GroupMenu(), static_cast<UINT>(window_->MenuItemId(entry.name)),
                                   FALSE, &item));
      ASSERT_NE(item.hbmpItem, nullptr) << entry.name;
      BITMAP bitmap{};
      GetObjectW(item.hbmpItem, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, size) << entry.name << " at " << dpi;
      EXPECT_EQ(bitmap.bmHeight, size) << entry.name << " at " << dpi;
      IMAGEINFO image{};
      ASSERT_TRUE(ImageList_GetImageInfo(rows, entry.picture, &image));
      const auto list = Pixels(image.hbmImage, image.rcImage.right, image.rcImage.bottom);
      std::vector<std::uint32_t> listed;
      for (int y = image.rcImage.top; y < image.rcImage.bottom; ++y)
        for (int x = image.rcImage.left; x < image.rcImage.right; ++x)
          listed.push_back(list[static_cast<std::size_t>(y * image.rcImage.right + x)]);
      shown.push_back(Pixels(item.hbmpItem, size, size));
      EXPECT_EQ(shown.back(), listed) << entry.name << " at " << dpi;
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], shown[1]);
  }
}

// A logoff while a step of the run works is held with a reason; an idle
// window lets the session end and then closes as "Cancel" does.
TEST_F(Win32Wizard, ALogoffIsHeldOnlyWhileAStepWorks) {
  Start();
  Type(ctl::edtMail, "jan.kowalski@example.com");
  Type(ctl::edtPassword, "jan.kowalski@example.com");
  LRESULT during = TRUE;
  bool held = false;
  board_.onShown = [&](std::string_view) {  // the licence stands open inside "install >>>"
    during = SendMessageW(window_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    held = window_->ShutdownHeld();
  };
  board_.Always(dialog::kLicence, DialogAnswer::WhenShown(false));
  Click(ctl::InstallButon);
  EXPECT_EQ(during, FALSE);
  EXPECT_TRUE(held);
  // The step is over: the reason is withdrawn and the session may end.
  EXPECT_FALSE(window_->ShutdownHeld());
  EXPECT_EQ(SendMessageW(window_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_FALSE(window_->Closing());
  SendMessageW(window_->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(window_->Closing());
  EXPECT_TRUE(ProgramClosing());
}

// Every control seen at start stands at its design place scaled by DPI / 96,
// within a pixel, and every text fits its control.
TEST_F(Win32Wizard, DesignPlacesHoldAt96And144Dpi) {
  for (const int dpi : {96, 144}) {
    Start(dpi);
    ExpectDesignPlaces(dpi);
    ExpectTextsFit(dpi);
    TearDown();
    SetProgramClosing(false);
  }
}

// The same at the DPI the system gives, as Wine takes it from LogPixels when a
// process starts: each DPI in a process of its own (the disabled case below).
TEST_F(Win32Wizard, DesignPlacesAndTextsHoldAtTheDpiOfLogPixels) {
  const auto saved = LogPixels();
  for (const int dpi : {96, 120, 144, 192}) {
    ASSERT_TRUE(SetLogPixels(static_cast<DWORD>(dpi)));
    EXPECT_EQ(RunChild("Win32Wizard.DISABLED_AtTheSystemDpi", L"VANTIQO_TEST_DPI", std::to_wstring(dpi)), 0)
        << dpi;
  }
  EXPECT_TRUE(SetLogPixels(saved));
}

// Run by the case above in a process started after LogPixels was set.
TEST_F(Win32Wizard, DISABLED_AtTheSystemDpi) {
  const char* wanted = std::getenv("VANTIQO_TEST_DPI");
  ASSERT_NE(wanted, nullptr);
  const int dpi = std::atoi(wanted);
  ASSERT_EQ(wingui::SystemDpi(), dpi) << "Wine did not start this process at LogPixels";
  Start(0);
  ASSERT_EQ(window_->Dpi(), dpi);
  ExpectDesignPlaces(dpi);
  ExpectTextsFit(dpi);
}

}  // namespace
}  // namespace vq
