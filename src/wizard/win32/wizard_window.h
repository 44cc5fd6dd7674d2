#pragma once
// TForm1 on the Win32 API: every control of the control table is a real
// child window at its design place (scaled by DPI / 96), addressed by its
// table name. The window only draws what the controller decides
// (WizardView) and reports what the user does (WindowEvents). A tool window
// carries no taskbar button of its own, so an owner window titled
// "Instalator" carries it.
#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/controls.h"
#include "install/ui_thread_relay.h"
#include "install/wizard_view.h"
#include "wizard/win32/backdrop.h"
#include "wizard/win32/pictures.h"
#include "wizard/win32/window_kit.h"
#include "wizard/window_events.h"

namespace vq::wingui {

class LicenceWindow;
class PrivacyWindow;
class UpdateNoticeWindow;

class WizardWindow final : public WizardView, private MessageTarget {
 public:
  // `dpi` 0: the system's.
  explicit WizardWindow(int dpi = 0);
  ~WizardWindow() override;
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  void SetEvents(gui::WindowEvents* events) { events_ = events; }

  // Calls `beat` every `intervalMs` from the window's loop, modal loops
  // included (the stall probe's heartbeat).
  void SetHeartbeat(std::function<void()> beat, int intervalMs);

  // How the window is painted again from the controller's board after a DPI
  // change (Wizard::Replay); without one it re-lays out what it holds.
  void SetReplay(std::function<void(WizardView&)> replay) { replay_ = std::move(replay); }

  void ShowCentred();
  // Runs the message loop until the window closes.
  void RunUntilClosed();

  HWND Handle() const { return window_; }
  HWND Owner() const { return owner_; }
  HWND Control(std::string_view name) const;
  // The first control of a kind (the progress bar, the log view).
  HWND OfKind(ControlKind kind) const;
  // The radio buttons of the region group, in item order.
  const std::vector<HWND>& RegionButtons() const { return regionButtons_; }
  HMENU GroupMenu() const { return groupMenu_; }
  // The command id of a group-menu item ("Zaznaczwszystko1", ...); 0 for none.
  int MenuItemId(std::string_view item) const;
  // How many times the window said that it closed (the program ends).
  int ClosedCount() const { return closedCount_; }
  // A logoff or shutdown is held with a reason (ShutdownBlockReasonCreate).
  bool ShutdownHeld() const { return shutdownBlocked_; }
  LicenceWindow& Licence() const { return *licence_; }
  PrivacyWindow& Privacy() const { return *privacy_; }
  UpdateNoticeWindow& UpdateNotice() const { return *update_; }
  int Dpi() const { return scale_.dpi; }
  bool Closing() const { return closing_; }
  bool TimerActive(std::string_view timer) const;
  // Ids of the messages and questions shown so far, oldest first.
  const std::vector<std::string>& MessagesShown() const { return messages_; }
  // The picture each row of a list shows.
  int RowPicture(std::string_view list, int row) const;

  // ---- WizardView ----
  void SetVisible(std::string_view control, bool visible) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void PlaceAt(std::string_view control, int left, int top, int width = -1, int height = -1) override;
  void SetText(std::string_view control, std::string_view text) override;
  void SetTextColour(std::string_view control, Colour colour) override;
  void SetBackground(std::string_view control, Colour colour) override;
  void SetChecked(std::string_view control, bool checked) override;
  void SelectItem(std::string_view control, int index) override;
  void SelectAllText(std::string_view control) override;
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void Repaint() override;
  void ListReset(std::string_view list, const std::vector<ListRow>& rows) override;
  void ListRowChanged(std::string_view list, int index, const ListRow& row) override;
  void ListScrollTo(std::string_view list, int index) override;
  void LogLineAdded(std::string_view line) override;
  bool ShowLicence() override;
  void ShowPrivacyPolicy() override;
  void ShowUpdateNotice() override;
  std::optional<std::string> PickFolder(std::string_view title) override;
  std::optional<std::string> AskSaveFile(std::string_view proposedName, std::string_view extension,
                                         std::string_view filter) override;
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void StartTimer(std::string_view timer, int intervalMs) override;
  void StopTimer(std::string_view timer) override;
  void HideTaskbarButton() override;
  bool ProcessPendingEvents() override;
  void RunInUiThread(const std::function<void()>& work) override;
  void Close() override;

 private:
  struct Item {
    std::string name;
    const ControlDesign* design;
    HWND window;
    RECT place;  // design pixels (unscaled): what the controller last set
    Colour text = Colour::Default;
    Colour background = Colour::Default;
  };

  bool OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool OnControlColour(HDC dc, HWND control, LRESULT& result);
  bool OnNotify(const NMHDR* header, LRESULT& result);
  void OnCommand(HWND control, int code);
  void OnDpiChanged(int dpi, const RECT* suggested);
  bool SmallWindowOpen() const;
  void FollowScale();
  bool QueryEndSession(LPARAM reason);
  void Build();
  void CreateFonts();
  HWND MakeControl(const ControlDesign& design, int id);
  HICON Icon(const std::string& file);
  HWND MakeRadioGroup(const ControlDesign& design, int id, const RECT& place);
  HWND MakeList(const ControlDesign& design, int id, const RECT& place);
  void FitStatuses(HWND list, const ControlDesign& design);
  void AddTooltip(HWND control, const char* text);
  void ApplyPlace(const Item& item);
  void RebuildBackdrop();
  void SetMenuPictures();
  void FitNaturalSize(Item& item);
  void PlaceRadios(const Item& group);
  static void FitComboHeight(HWND box, const RECT& place);
  void FlushLog();
  void FillRow(const Item& list, int index, const ListRow& row, const ListRow* before);
  void PreviewKey(const MSG& message);
  void Dispatch(MSG& message);
  Item* Find(std::string_view name);
  const Item* Find(std::string_view name) const;
  Item* FindByWindow(HWND window);
  static LRESULT CALLBACK ChildProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT OnChildMessage(HWND child, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  HFONT FontFor(const ControlDesign& design) const;
  void BeginClosing();
  // The board's answer given once the window `id` is open and painted; no
  // hook when the user answers. `give` clicks the answer's button.
  ShownHook AnswerWhenShown(const std::optional<DialogAnswer>& answer, std::string_view id,
                            std::function<void(HWND window, bool yes)> give);

  Scale scale_;
  HWND owner_ = nullptr;
  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  HMENU groupMenu_ = nullptr;
  std::vector<HBITMAP> menuPictures_;  // the group menu's items' pictures
  HIMAGELIST rowPictures_ = nullptr;
  std::vector<Item> items_;
  std::vector<HWND> regionButtons_;
  std::map<unsigned, HFONT> labelFonts_, controlFonts_;
  HFONT statusFont_ = nullptr;  // the download list's, fitted to its statuses
  // The rows each list shows, as last drawn (a reset redraws only what differs).
  std::map<std::string, std::vector<ListRow>, std::less<>> drawnRows_;
  std::map<std::string, Picture, std::less<>> pictures_;
  std::map<std::string, HICON, std::less<>> icons_;
  Backdrop backdrop_;
  HBRUSH grey_ = nullptr, white_ = nullptr;
  std::map<std::string, UINT_PTR, std::less<>> timers_;
  std::map<UINT_PTR, bool> timerRunning_;
  std::unique_ptr<LicenceWindow> licence_;
  std::unique_ptr<PrivacyWindow> privacy_;
  std::unique_ptr<UpdateNoticeWindow> update_;
  int smallWindowsDpi_ = 0;  // the scale the small windows were made at
  std::function<void(WizardView&)> replay_;
  gui::WindowEvents* events_ = nullptr;

  std::vector<std::string> messages_;
  bool closing_ = false;
  bool quiet_ = false;    // the view itself changes a control: no report back
  int handlerDepth_ = 0;  // a handler runs: the loop turns inside it
  bool shutdownBlocked_ = false;
  bool taskbarHidden_ = false;
  int memoLines_ = 0;
  std::wstring memoPending_;  // lines the hidden log view takes in when next touched
  int closedCount_ = 0;
  std::unique_ptr<UiThreadRelay> relay_;
  std::function<void()> heartbeat_;
};

// The message that wakes the window for the downloader's hand-offs.
inline constexpr UINT kHandOffMessage = WM_APP + 1;

}  // namespace vq::wingui
