/*
 * Builds the installer's small windows from code, fills RichEdit controls with parsed HTML, and
 * wraps the system's task and file dialogs. A small window creates its controls in its
 * constructor; the order of those calls numbers them, and the command handlers rely on the
 * numbering. Run shows the window and pumps messages until a handler sets the done flag, then
 * hides it, so the controls outlive a showing. Links are kept in one table by control handle,
 * which filling writes, clicks read and the window's destructor clears.
 */
#include "wizard/win32/dialogs.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <functional>
#include <map>
#include <utility>

#include "common/text.h"
#include "install/controls.h"
#include "platform/win32/wide.h"
#include "wizard/picture_table.h"
#include "wizard/win32/control_text.h"
#include "wizard/win32/rich_text.h"

namespace vq::wingui {

namespace {

constexpr DWORD kToolStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kToolExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;

// Character positions in the control, from `first` up to but not including `last`, and where the
// link leads.
struct Link {
  LONG first, last;
  std::string text, address;
};
std::map<HWND, std::vector<Link>>& LinksOf() {
  static std::map<HWND, std::vector<Link>> links;
  return links;
}

std::function<void(const std::string&)>& LinkOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

// Opens the address of the link under a click.
bool FollowLink(const NMHDR* header) {
  if (header->code != EN_LINK) return false;
  const auto* link = reinterpret_cast<const ENLINK*>(header);
  // EN_LINK also reports moves and presses over a link; acting on the release alone opens the
  // address once per click.
  if (link->msg != WM_LBUTTONUP) return false;
  for (const Link& l : LinksOf()[header->hwndFrom]) {
    // Both ranges are half open and match when they overlap: a link at 10 to 18 answers a click
    // range of 10 to 18, but not one of 18 to 25.
    if (link->chrg.cpMin < l.last && link->chrg.cpMax > l.first) {
      if (LinkOpener()) {
        LinkOpener()(l.address);
      } else {
        ShellExecuteW(nullptr, L"open", win32::Wide(l.address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      return true;
    }
  }
  return true;
}

// The end of the text in the control's own positions (a paragraph break counts one).
LONG TextEnd(HWND edit) {
  // 1200 is the code page of UTF-16, so the count is in the same units as the selection positions.
  GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<LONG>(SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
}

// Appends one run at the end of the text and, for a link, records where it landed. The format is
// set on the empty selection first, so that the inserted text takes it. Positions come from the
// control before and after the insertion, so they agree with what it really holds. A point is 20
// twips: 11 points give 220 at 96 DPI and 330 at 144.
void InsertRun(HWND edit, const TextRun& run, int basePoints, const Scale& scale) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  // Attributes named in the mask are written even when off, so a plain run after a bold link does
  // not inherit its look.
  format.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_LINK | CFM_UNDERLINE;
  format.dwEffects = (run.bold ? CFE_BOLD : 0) | (run.link.empty() ? 0 : CFE_LINK | CFE_UNDERLINE);
  // Zero stands for no colour given: plain text then takes the system's text colour, a link a dark
  // blue. Otherwise the value is 0xRRGGBB, so 0xCC0000 becomes RGB(204, 0, 0).
  if (run.colour != 0) {
    format.crTextColor = RGB((run.colour >> 16) & 0xFF, (run.colour >> 8) & 0xFF, run.colour & 0xFF);
  } else if (!run.link.empty()) {
    format.crTextColor = RGB(0, 0, 0xCC);
  } else {
    format.dwEffects |= CFE_AUTOCOLOR;
  }
  // Twips at 96 DPI; the control scales with its own DPI.
  format.yHeight = (run.pointSize > 0 ? run.pointSize : basePoints) * 20 * scale.dpi / 96;
  lstrcpynW(format.szFaceName, L"Tahoma", LF_FACESIZE);
  std::wstring text = win32::Wide(run.text);
  // A newline would end the paragraph here and give the rest its own bullet and spacing.
  for (auto& c : text) {
    if (c == L'\n') c = L'\v';  // a line break inside the paragraph
  }
  const LONG first = TextEnd(edit);
  SendMessageW(edit, EM_SETSEL, first, first);
  SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  if (!run.link.empty()) {
    const LONG last = TextEnd(edit);
    // The marking is set on the inserted text itself: Wine keeps it there.
    SendMessageW(edit, EM_SETSEL, first, last);
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    LinksOf()[edit].push_back({first, last, run.text, run.link});
  }
}

// Formats the paragraph at the end of the text, so it has to run after the paragraph break is in.
// Both cases write the same four settings, since a new paragraph inherits those of the one before:
// text after a list would otherwise keep the bullet. Measures are twips, 1440 to the inch: a
// bullet starts a quarter inch in (360), and 120 leaves six points after plain text.
void SetParagraph(HWND edit, bool bullet) {
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  para.dwMask = PFM_NUMBERING | PFM_SPACEAFTER | PFM_OFFSET | PFM_STARTINDENT;
  para.wNumbering = bullet ? PFN_BULLET : 0;
  para.dxStartIndent = bullet ? 360 : 0;
  para.dxOffset = bullet ? 240 : 0;
  para.dySpaceAfter = bullet ? 0 : 120;
  const LONG end = TextEnd(edit);
  SendMessageW(edit, EM_SETSEL, end, end);
  SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
}

std::string Html(const char* file) { return std::string(gui::WizardResource(file)); }

}  // namespace

// The loading runs once, on the first call, and its outcome is kept, failure included. The library
// stays loaded because the window class lives in it, and the name returned must belong to the
// library that did load.
const wchar_t* RichEditClass() {
  static const wchar_t* name = []() -> const wchar_t* {
    if (LoadLibraryW(L"msftedit.dll")) return MSFTEDIT_CLASS;
    if (LoadLibraryW(L"riched20.dll")) return RICHEDIT_CLASSW;
    return nullptr;
  }();
  return name;
}

void FillRichEdit(HWND edit, std::string_view html, const Scale& scale) {
  const RichText text = ParseSimpleHtml(html);
  // The old ranges go with the old text, which they would otherwise outlive.
  LinksOf()[edit].clear();
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  bool first = true;
  for (const auto& paragraph : text.paragraphs) {
    if (!first) {
      const LONG end = TextEnd(edit);
      SendMessageW(edit, EM_SETSEL, end, end);
      // The break goes between paragraphs, not after each, so the text ends without an empty one.
      SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r"));
    }
    first = false;
    SetParagraph(edit, paragraph.bullet);
    for (const auto& run : paragraph.runs) InsertRun(edit, run, text.basePointSize, scale);
  }
  SendMessageW(edit, EM_SETSEL, 0, 0);
  // Without this mask the control sends no EN_LINK, and clicks would not reach FollowLink.
  SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_LINK);
}

void SetLinkOpener(std::function<void(const std::string& address)> opener) {
  LinkOpener() = std::move(opener);
}

// Works through the control's selection and leaves it empty at the start of the text.
std::vector<std::pair<std::string, std::string>> RichEditLinks(HWND edit) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Link& link : LinksOf()[edit]) {
    // Read back what the control holds there, and that it is marked a link.
    std::wstring text(static_cast<std::size_t>(link.last - link.first) + 1, L'\0');
    // The buffer has one unit more than the range, for the null the control writes after it.
    TEXTRANGEW range{{link.first, link.last}, text.data()};
    const auto copied = SendMessageW(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    SendMessageW(edit, EM_SETSEL, link.first, link.last);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    // The mask bit is set only when the whole selection agrees on the effect, so a range marked in
    // part is left out.
    if ((format.dwMask & CFM_LINK) && (format.dwEffects & CFE_LINK))
      out.emplace_back(win32::Utf8(text), link.address);
  }
  SendMessageW(edit, EM_SETSEL, 0, 0);
  return out;
}

// ---- SmallWindow -------------------------------------------------------------------

SmallWindow::~SmallWindow() {
  // The system can give a handle out again, so a leftover entry could attach old links to a new
  // control.
  for (const auto& [name, control] : controls_) LinksOf().erase(control);
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

// Gives nullptr when no control of that name has been added yet, which the privacy window's
// WM_SIZE handling relies on.
HWND SmallWindow::Control(std::string_view name) const {
  for (const auto& [n, control] : controls_) {
    if (n == name) return control;
  }
  return nullptr;
}

// Ids follow the order of the calls: the first control gets 1, so id - 1 is its index in
// `controls_`. Adding or reordering calls in a constructor shifts the ids that the Command methods
// compare with. A null font or parent stands for the window's own font or the window itself.
HWND SmallWindow::Add(const char* name, const wchar_t* windowClass, const std::string& text, DWORD style,
                      const RECT& place, HFONT font, HWND parent) {
  const int id = static_cast<int>(controls_.size()) + 1;
  HWND control = CreateChild(windowClass, text, WS_VISIBLE | style, 0, parent ? parent : window_, id, place,
                             font ? font : font_);
  controls_.emplace_back(name, control);
  return control;
}

void SmallWindow::Run(HWND owner, const ShownHook& shown) {
  // The same window is shown more than once, and the last showing left this set.
  done_ = false;
  CentreOnScreen(window_);
  ShowWindow(window_, SW_SHOW);
  // Paints the window and its children at once instead of waiting for the loop, so the hook sees a
  // finished window.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  if (shown) shown(window_);
  RunModalLoop(window_, owner, [this] { return done_; });
  // Hidden, not destroyed: the controls keep their state for the next Run.
  ShowWindow(window_, SW_HIDE);
}

bool SmallWindow::OnMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return true;
    case WM_NOTIFY:
      return FollowLink(reinterpret_cast<const NMHDR*>(lParam));
    case WM_CLOSE:  // the frame's close box: the window's own close or cancel button
      // Handled here, since the default for WM_CLOSE destroys the window, which has to survive for
      // the next showing.
      done_ = true;
      result = 0;
      return true;
    default:
      return false;
  }
}

// ---- licence agreement ---------------------------------------------------------------

LicenceWindow::LicenceWindow(HWND owner, const Scale& scale) {
  scale_ = scale;
  font_ = MakeFont(kSansSerif, kPlain, scale_);
  window_ = CreateTargetWindow(this, kToolExStyle, kToolStyle, L"EULA", owner, scale_(648), scale_(596));
  HWND text = Add("HTMLCredit1", RichEditClass(), "", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                  ScaledRect(scale_, 5, 14, 641, 508), nullptr);
  FillRichEdit(text, Html(gui::kLicenceText), scale_);
  Add("GroupBox1", WC_BUTTONW, "I understand and accept this Licence Agreement", BS_GROUPBOX,
      ScaledRect(scale_, 192, 528, 257, 57), nullptr);
  // Placed from the window's corner, not the group box's, since the window is the parent: (192,
  // 528) plus an offset, here (208, 545). WS_GROUP opens the radio group and the one on "Button1"
  // ends it, so choosing one radio button clears just the other.
  Add("Accept", WC_BUTTONW, "Yes", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
      ScaledRect(scale_, 192 + 16, 528 + 17, 100, 14), nullptr);
  Add("RadioButton2", WC_BUTTONW, "No", BS_AUTORADIOBUTTON, ScaledRect(scale_, 192 + 16, 528 + 32, 100, 14),
      nullptr);
  // Starts refused: "No" is checked, and "Next >>>" is disabled below to match.
  SendMessageW(Control("RadioButton2"), BM_SETCHECK, BST_CHECKED, 0);
  FillGroupBox(Control("GroupBox1"));
  Add("Button1", WC_BUTTONW, "Next >>>", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
      ScaledRect(scale_, 566, 560, 75, 25), nullptr);
  EnableWindow(Control("Button1"), FALSE);
  Add("Button2", WC_BUTTONW, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, ScaledRect(scale_, 5, 560, 75, 25),
      nullptr);
}

// Resets the answer but not the radio buttons. Chosen can therefore be true after a Run that
// returned false, when the user picked "Yes" and then cancelled.
bool LicenceWindow::Run(HWND owner, const ShownHook& shown) {
  accepted_ = false;
  SmallWindow::Run(owner, shown);
  return accepted_;
}

bool LicenceWindow::Chosen() const {
  return SendMessageW(Control("Accept"), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no click notification, so Command does not run; the other radio button and
// "Next >>>" are brought into line by hand.
void LicenceWindow::Choose(bool yes) {
  SendMessageW(Control("Accept"), BM_SETCHECK, yes ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(Control("RadioButton2"), BM_SETCHECK, yes ? BST_UNCHECKED : BST_CHECKED, 0);
  EnableWindow(Control("Button1"), yes);
}

void LicenceWindow::Command(int id, int code) {
  // The range check keeps the index below inside `controls_`.
  if (code != BN_CLICKED || id <= 0 || id > static_cast<int>(controls_.size())) return;
  const std::string& name = controls_[static_cast<std::size_t>(id - 1)].first;
  // Auto radio buttons have already switched when BN_CLICKED arrives, so this is the new choice.
  const bool yes = SendMessageW(Control("Accept"), BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (name == "Accept" || name == "RadioButton2") {
    EnableWindow(Control("Button1"), yes);
  } else if (name == "Button1" && yes) {
    accepted_ = true;
    Finish();
  } else if (name == "Button2") {
    // `accepted_` stays false, so Run reports a refusal, as it does for the close box.
    Finish();
  }
}

// ---- privacy policy ------------------------------------------------------------------

PrivacyWindow::PrivacyWindow(HWND owner, const Scale& scale) {
  // Set before the window is created, because creation already sends WM_GETMINMAXINFO, whose
  // handler scales its limits.
  scale_ = scale;
  font_ = MakeFont(kSansSerif, kPlain, scale_);
  window_ = CreateTargetWindow(this, WS_EX_TOOLWINDOW, kToolStyle | WS_THICKFRAME, L"Privacy policy", owner,
                               scale_(572), scale_(572));
  Add("GroupBox1", WC_BUTTONW, "Privacy policy rules", BS_GROUPBOX, ScaledRect(scale_, 0, 0, 572, 537),
      nullptr);
  HWND text = Add("HTMLCredit1", RichEditClass(), "", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                  ScaledRect(scale_, 8, 19, 553, 502), nullptr);
  FillRichEdit(text, Html(gui::kPrivacyText), scale_);
  Add("Button1", WC_BUTTONW, "Close", BS_PUSHBUTTON | WS_TABSTOP, ScaledRect(scale_, 489, 543, 75, 25),
      nullptr);
  Add("Button2", WC_BUTTONW, "Anuluj", BS_PUSHBUTTON | WS_TABSTOP, ScaledRect(scale_, 8, 543, 75, 25),
      nullptr);
  // Hidden but still needed: OnMessage waits for it before laying out.
  ShowWindow(Control("Button2"), SW_HIDE);
  FillGroupBox(Control("GroupBox1"));
}

// The ids count the constructor's calls: the group box is 1, the text 2.
void PrivacyWindow::Command(int id, int code) {
  if (code == BN_CLICKED && (id == 3 || id == 4)) Finish();  // "Close", "Anuluj"
}

// The group box stays at the top, as wide as the window; the text keeps its place in it.
void PrivacyWindow::Layout(int width, int height) {
  // Keeps the constructor's margins: at scale one, a client area of 572 x 572 gives a group box
  // 537 high, a text of 553 x 502 and the close button at (489, 543). The lower bounds keep the
  // sizes positive when the window is very small.
  const int groupHeight = std::max(scale_(100), height - scale_(35));
  MoveWindow(Control("GroupBox1"), 0, 0, width, groupHeight, TRUE);
  MoveWindow(Control("HTMLCredit1"), scale_(8), scale_(19), std::max(scale_(50), width - scale_(19)),
             std::max(scale_(50), groupHeight - scale_(35)), TRUE);
  MoveWindow(Control("Button1"), width - scale_(83), height - scale_(29), scale_(75), scale_(25), TRUE);
  MoveWindow(Control("Button2"), scale_(8), height - scale_(29), scale_(75), scale_(25), TRUE);
}

bool PrivacyWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // WM_SIZE can come while the window is being created, before it has controls. "Button2" is added
  // last, so once it exists the others do too.
  if (message == WM_SIZE && Control("Button2")) {
    Layout(LOWORD(lParam), HIWORD(lParam));
    return false;
  }
  if (message == WM_GETMINMAXINFO) {
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    limits->ptMinTrackSize = {scale_(300), scale_(200)};
    return true;
  }
  return SmallWindow::OnMessage(window, message, wParam, lParam, result);
}

// ---- update notice ---------------------------------------------------------------------

UpdateNoticeWindow::UpdateNoticeWindow(HWND owner, const Scale& scale)
    : banner_("banner.png"), icon_(gui::kNewProgramIcon) {
  scale_ = scale;
  font_ = MakeFont(kSansSerif, kPlain, scale_);
  text_ = MakeFont(kTahoma, kPlain, scale_, 21);
  warning_ = MakeFont(kTahoma, kBold, scale_, 16);
  window_ =
      CreateTargetWindow(this, kToolExStyle, kToolStyle, L"Aktualizacja", owner, scale_(676), scale_(351));
  // Uses the size the window was created with, and is built before the labels, whose background is
  // taken from it.
  backdrop_.Rebuild(
      scale_(676), scale_(351),
      {{&banner_, ScaledRect(scale_, 8, 8, 506, 67)}, {&icon_, ScaledRect(scale_, 544, 185, 124, 116)}});
  struct Line {
    const char* name;
    const char* text;
    int left, top;
    bool bold;
  };
  static const Line lines[] = {
      {"Label1", "Aktualizacja programu Zelvaro PRO zakończona pomyślnie.", 11, 96, false},
      {"Label2", "Zmiany:", 11, 127, false},
      {"Label3", "Dodano opłaty administracyjne w portfelach", 27, 158, false},
      {"Label4", "Dodano opłaty za zarządzanie w portfelach", 27, 189, false},
      {"Label6", "Nowy, znacznie szybszy aktualizator danych", 27, 220, false},
      {"Label7", "UWAGA, program uruchamiamy nową ikoną, taką jak obrazku:", 27, 282, true},
  };
  // The icon spans 185 to 301 from the top. Label3 at 158 counts as reaching 188, so it ends at
  // 544 and is 517 wide; Label2 at 127 reaches only 157, runs to 676 and is 665 wide.
  for (const auto& line : lines) {
    // A line beside the icon ends before it, the others at the window's edge.
    const int right = (line.top + 30 >= 185 && line.top <= 301) ? 544 : 676;
    Add(line.name, WC_STATICW, line.text, SS_LEFT | SS_NOPREFIX,
        ScaledRect(scale_, line.left, line.top, right - line.left, line.bold ? 20 : 26),
        line.bold ? warning_ : text_);
  }
  Add("Button1", WC_BUTTONW, "Zamknij", BS_PUSHBUTTON | WS_TABSTOP, ScaledRect(scale_, 578, 318, 75, 25),
      nullptr);
}

UpdateNoticeWindow::~UpdateNoticeWindow() {
  if (text_) DeleteObject(text_);
  if (warning_) DeleteObject(warning_);
}

// The button is added after the labels, so its id equals the number of controls.
void UpdateNoticeWindow::Command(int id, int code) {
  if (code == BN_CLICKED && id == static_cast<int>(controls_.size())) Finish();
}

bool UpdateNoticeWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      backdrop_.Paint(reinterpret_cast<HDC>(wParam));
      result = 1;
      return true;
    case WM_CTLCOLORSTATIC: {
      // A label asks for this before it draws: white text, nothing filled behind the letters, and
      // a brush showing the backdrop at the label's place. The system does not delete the brush it
      // is given.
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkMode(dc, TRANSPARENT);
      result = reinterpret_cast<LRESULT>(backdrop_.BrushFor(dc, reinterpret_cast<HWND>(lParam), window));
      return true;
    }
    default:
      return SmallWindow::OnMessage(window, message, wParam, lParam, result);
  }
}

// ---- task dialogs and shell dialogs ----------------------------------------------------

namespace {
// Lives on TaskMessage's stack, which is enough because the dialog call returns only after the
// dialog has closed.
struct TaskContext {
  const ShownHook* shown;
};

HRESULT CALLBACK TaskCallback(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  const auto* context = reinterpret_cast<const TaskContext*>(data);
  // TDN_CREATED comes before the dialog is on screen, so the hook waits for the painting. The
  // lambda holds its own copy and does not depend on the context.
  if (notification == TDN_CREATED && context->shown && *context->shown) {
    const ShownHook shown = *context->shown;
    AfterPainting([shown, window] { shown(window); });
  }
  return S_OK;
}
}  // namespace

// Buttons are numbered from 100: with two, the second has id 101 and gives index 1. Esc on a
// one-button dialog gives IDCANCEL, 2, which lies below the range and becomes -1, the same answer
// as when the dialog cannot be shown.
int TaskMessage(HWND owner, std::string_view caption, std::string_view text, MessageKind icon,
                const std::vector<std::string>& buttons, const ShownHook& shown) {
  const std::wstring wideCaption = win32::Wide(caption);
  const std::wstring wideText = win32::Wide(ExpandLineBreaks(std::string(text)));
  std::vector<std::wstring> labels;
  labels.reserve(buttons.size());
  for (const auto& b : buttons) labels.push_back(win32::Wide(ExpandLineBreaks(b)));
  std::vector<TASKDIALOG_BUTTON> items;
  items.reserve(labels.size());
  // The items point into `labels`, which must not change from here until the dialog closes.
  for (std::size_t i = 0; i < labels.size(); ++i)
    items.push_back({kFirstButtonId + static_cast<int>(i), labels[i].c_str()});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.hInstance = GetModuleHandleW(nullptr);
  // Esc and the close box work only with a single button; with more, the user has to pick one.
  config.dwFlags =
      TDF_POSITION_RELATIVE_TO_WINDOW | (buttons.size() == 1 ? TDF_ALLOW_DIALOG_CANCELLATION : 0);
  config.pszWindowTitle = wideCaption.c_str();
  config.pszMainIcon = icon == MessageKind::Error     ? TD_ERROR_ICON
                       : icon == MessageKind::Warning ? TD_WARNING_ICON
                                                      : TD_INFORMATION_ICON;
  config.pszContent = wideText.c_str();
  config.cButtons = static_cast<UINT>(items.size());
  config.pButtons = items.data();
  config.nDefaultButton = kFirstButtonId;
  const TaskContext context{&shown};
  config.pfCallback = TaskCallback;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&context);
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return -1;
  const int index = pressed - kFirstButtonId;
  return index >= 0 && index < static_cast<int>(buttons.size()) ? index : -1;
}

namespace {
// Releases the interface at the end of its scope, on early returns as well; the pointer stays null
// when creation failed.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
};

std::optional<std::string> ResultPath(IFileDialog* dialog) {
  Com<IShellItem> item;
  if (FAILED(dialog->GetResult(&item.p))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string utf8 = win32::Utf8(path);
  // The shell allocated the path with the COM allocator, so it is freed there once copied.
  CoTaskMemFree(path);
  return utf8;
}
}  // namespace

// COM has to be initialised on the calling thread; otherwise creating the dialog fails, which the
// caller sees as a cancelled choice.
std::optional<std::string> BrowseForFolder(HWND owner, std::string_view title) {
  Com<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog.p))))
    return std::nullopt;
  // The defaults are read first, so that SetOptions adds to them instead of replacing them.
  DWORD options = 0;
  dialog.p->GetOptions(&options);
  dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog.p->SetTitle(win32::Wide(title).c_str());
  if (dialog.p->Show(owner) != S_OK) return std::nullopt;
  return ResultPath(dialog.p);
}

std::optional<std::string> BrowseForSaveFile(HWND owner, std::string_view proposedName,
                                             std::string_view extension, std::string_view filter) {
  Com<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(&dialog.p))))
    return std::nullopt;
  // Label and pattern alternate: "Plit tekstowy|*.log" gives one pair. A last part without a
  // partner is dropped.
  const std::vector<std::string> parts = SplitText(std::string(filter), '|');
  std::vector<std::wstring> wide;
  wide.reserve(parts.size());
  for (const auto& part : parts) wide.push_back(win32::Wide(part));
  // Holds pointers into `wide`, so those strings have to stay unchanged until Show returns.
  std::vector<COMDLG_FILTERSPEC> specs;
  specs.reserve(wide.size() / 2);
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2)
    specs.push_back({wide[i].c_str(), wide[i + 1].c_str()});
  if (!specs.empty()) dialog.p->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  dialog.p->SetDefaultExtension(win32::Wide(extension).c_str());
  dialog.p->SetFileName(win32::Wide(proposedName).c_str());
  if (dialog.p->Show(owner) != S_OK) return std::nullopt;
  return ResultPath(dialog.p);
}

}  // namespace vq::wingui
