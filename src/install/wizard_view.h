#pragma once
// What the wizard controller asks of a window. The controller decides every
// step (which control is shown, moved, relabelled); a view only draws it.
// The Qt window, the terminal driver and the tests' recording view implement it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/user_interface.h"
#include "install/dialog_answers.h"

namespace vq {

enum class Colour { Default, White, Red, Grey, Cyan };

// The picture in a list row's first column, one meaning everywhere. Group
// list: cross unticked, tick ticked. Download list: cross not fetched yet,
// the arrows while it downloads, tick fetched, blank failed.
enum RowPicture : int { kRowCross = 0, kRowTick = 1, kRowBlank = 2, kRowFirstArrow = 3, kRowLastArrow = 25 };

// A row of the group list or the download list.
struct ListRow {
  std::string caption;                // Name (hidden by the picture)
  std::vector<std::string> subItems;  // group list: G3, G6; download list: shown name, status
  int picture = kRowCross;            // a RowPicture
};

class WizardView {
 public:
  virtual ~WizardView() = default;

  // The answers a view consults before it shows any modal window (null:
  // the user answers); see DialogAnswers. Not owned.
  void SetDialogAnswers(DialogAnswers* answers) { answers_ = answers; }
  DialogAnswers* Answers() const { return answers_; }

  // ---- controls, addressed by name (edtMail, Dalej1, lbl1, ...) ----
  virtual void SetVisible(std::string_view control, bool visible) = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  // Places a control (left, top in client pixels; width/height < 0 keep the size).
  virtual void PlaceAt(std::string_view control, int left, int top, int width = -1, int height = -1) = 0;
  virtual void SetText(std::string_view control, std::string_view text) = 0;
  virtual void SetTextColour(std::string_view control, Colour colour) = 0;
  virtual void SetBackground(std::string_view control, Colour colour) = 0;
  virtual void SetChecked(std::string_view control, bool checked) = 0;
  // Selects an item of a combo box or of the radio group (its index in the
  // control's design items); SetText never selects.
  virtual void SelectItem(std::string_view control, int index) = 0;
  virtual void SelectAllText(std::string_view control) = 0;
  virtual void SetProgressMax(std::int64_t maximum) = 0;
  virtual void SetProgress(std::int64_t position) = 0;
  virtual void Repaint() = 0;

  // ---- the two lists ("ListaInwestycji", "Pobieram") ----
  virtual void ListReset(std::string_view list, const std::vector<ListRow>& rows) = 0;
  virtual void ListRowChanged(std::string_view list, int index, const ListRow& row) = 0;
  virtual void ListScrollTo(std::string_view list, int index) = 0;  // row at the top, fully visible

  // ---- the on-screen log view (Memo4) ----
  virtual void LogLineAdded(std::string_view line) = 0;

  // ---- modal windows and dialogs ----
  // The licence agreement; true when the user left it with "Yes" and "Next >>>".
  virtual bool ShowLicence() = 0;
  virtual void ShowPrivacyPolicy() = 0;
  virtual void ShowUpdateNotice() = 0;
  // The folder browser titled "Select a directory"; the chosen folder as a
  // Windows path, nothing when cancelled.
  virtual std::optional<std::string> PickFolder(std::string_view title) = 0;
  // The save dialog of the log; a host path, nothing when cancelled.
  virtual std::optional<std::string> AskSaveFile(std::string_view proposedName, std::string_view extension,
                                                 std::string_view filter) = 0;
  virtual void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) = 0;
  virtual bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) = 0;

  // ---- window and loop ----
  virtual void StartTimer(std::string_view timer, int intervalMs) = 0;  // "TimerPobierz", "THide"
  virtual void StopTimer(std::string_view timer) = 0;
  virtual void HideTaskbarButton() = 0;
  // Lets the window repaint and react; false when it is closing.
  virtual bool ProcessPendingEvents() = 0;
  // Runs work on the UI thread and waits (the downloader's hand-offs).
  virtual void RunInUiThread(const std::function<void()>& work) = 0;
  // Closes the window, which ends the program.
  virtual void Close() = 0;

 protected:
  // The board's answer for this showing of `id`, nothing without one.
  std::optional<DialogAnswer> Consult(std::string_view id) const {
    return answers_ ? answers_->Consult(id) : std::nullopt;
  }

 private:
  DialogAnswers* answers_ = nullptr;
};

}  // namespace vq
