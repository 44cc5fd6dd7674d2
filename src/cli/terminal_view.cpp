/*
 * Shows the wizard's progress as lines on standard error and answers its dialogs without a window.
 * The progress bar is redrawn in place and leaves its line open, so the methods that print whole
 * lines call EndProgressLine first. Questions go to the answer board through Consult, and work
 * from other threads goes through relay_, which runs it while the owner polls or pumps.
 */
#include "cli/terminal_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "common/text.h"
#include "common/user_interface.h"
#include "install/controls.h"
#include "platform/terminal.h"

namespace vq {

TerminalView::TerminalView(bool verbose) : verbose_(verbose), tty_(StandardErrorIsTerminal()) {}

// Does nothing when no bar is open, so callers need not check.
void TerminalView::EndProgressLine() {
  if (progressShown_) {
    std::cerr << "\n";
    progressShown_ = false;
  }
}

void TerminalView::SetVisible(std::string_view, bool) {}

void TerminalView::SetText(std::string_view control, std::string_view text) {
  // Of all the labels only this one is printed; clearing it prints nothing.
  if (control == ctl::lblPobieram && !text.empty()) {
    EndProgressLine();
    std::cerr << text << "\n";
  }
}

void TerminalView::SetTextColour(std::string_view, Colour) {}

void TerminalView::SetProgressMax(std::int64_t maximum) { progressMax_ = maximum; }

void TerminalView::SetProgress(std::int64_t position) {
  // The maximum is 0 until SetProgressMax is called, and the division below needs it positive.
  if (!tty_ || progressMax_ <= 0) return;
  const int width = 40;
  // Position 30 of 120 fills 30 * 40 / 120 = 10 cells. The cap at 40 keeps the padding length from
  // going negative when the position passes the maximum.
  const auto filled = static_cast<int>(std::min<std::int64_t>(width, position * width / progressMax_));
  std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << position << "/"
            << progressMax_ << std::flush;
  progressShown_ = true;
}

void TerminalView::ListReset(std::string_view list, const std::vector<ListRow>& rows) {
  if (list != ctl::Pobieram) return;
  for (const auto& row : rows) {
    const std::string status = row.subItems.size() > 1 ? row.subItems[1] : "";
    // Only captions not seen before are printed, so filling the list again does not repeat its
    // rows; later changes come through ListRowChanged.
    if (lastRowStatus_.count(row.caption) == 0) {
      lastRowStatus_[row.caption] = status;
      EndProgressLine();
      std::cerr << row.caption << ": " << status << "\n";
    }
  }
}

void TerminalView::ListRowChanged(std::string_view list, int, const ListRow& row) {
  if (list != ctl::Pobieram) return;
  std::string status = row.subItems.size() > 1 ? row.subItems[1] : "";
  // The suffix is part of the remembered text, so a row whose picture alone turns to a tick still
  // counts as changed.
  if (row.picture == kRowTick) status += " (ok)";
  if (row.picture == kRowBlank) status += " (failed)";
  // A caption not seen before starts with an empty status here, so an empty first status prints
  // nothing.
  auto& last = lastRowStatus_[row.caption];
  if (last == status) return;  // animation frames
  last = status;
  EndProgressLine();
  std::cerr << row.caption << ": " << status << "\n";
}

void TerminalView::LogLineAdded(std::string_view line) {
  if (verbose_) {
    EndProgressLine();
    std::cerr << "log: " << line << "\n";
  }
}

// Without an answer the licence counts as refused: a terminal shows no agreement.
bool TerminalView::ShowLicence() {
  // An answer is there only when the options put one on the board, as --accept-licence does.
  const auto answer = Consult(dialog::kLicence);
  return answer && answer->yes;
}

void TerminalView::ShowUpdateNotice() {
  Consult(dialog::kUpdateNotice);
  EndProgressLine();
  std::cerr << "Aktualizacja programu zakończona pomyślnie.\n";
}

std::optional<std::string> TerminalView::PickFolder(std::string_view) {
  // No answer and an answer without a path both give no folder.
  const auto answer = Consult(dialog::kFolderPicker);
  return answer ? answer->path : std::nullopt;
}

// A message on the terminal waits for nobody; the board still learns of it.
void TerminalView::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  Consult(id);
  EndProgressLine();
  // A message box breaks lines at a lone CR; a terminal would write over them.
  const std::string shown = ReplaceAll(ReplaceAll(std::string(text), "\r\n", "\n"), "\r", "\n");
  std::cerr << (kind == MessageKind::Error ? "error: " : "") << shown << "\n";
}

bool TerminalView::AskYesNo(std::string_view id, std::string_view, std::string_view text) {
  if (const auto answer = Consult(id)) return answer->yes;
  // With input redirected nobody can reply, so the answer is no and the question is not printed.
  if (!StandardInputIsTerminal()) return false;
  std::cerr << text << " [y/N] " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  // End of input leaves the text empty, which also counts as no.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool TerminalView::ProcessPendingEvents() {
  // Queued work may run only on the UI thread; a call from another thread just reports whether the
  // view is open.
  if (relay_.OnUiThread()) relay_.Drain(std::chrono::microseconds(0));
  return !closed_;
}

void TerminalView::RunInUiThread(const std::function<void()>& work) { relay_.Run(work); }

void TerminalView::PumpUntil(const std::function<bool()>& done) { relay_.PumpUntil(done); }

void TerminalView::Close() {
  EndProgressLine();
  // Set before the relay is told, so code that reacts to WindowGone already finds Closed() true.
  closed_ = true;
  relay_.WindowGone();
}

}  // namespace vq
