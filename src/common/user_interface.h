#pragma once
// The one port through which the core talks to its user. The wizard
// controller implements it (and owns the download and group lists); the CLI
// and test doubles implement it too. Every layer below the controller calls
// this and nothing else.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vq {

enum class MessageKind { Information, Warning, Error };

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message with one OK button. `id` is stable ("catalogue-failed",
  // "store-open-failed", ...) so scripts and tests can recognise it.
  virtual void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) = 0;
  // The one confirmation dialog; true for "Yes".
  virtual bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) = 0;

  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetProgressMax(std::int64_t maximum) = 0;
  virtual void SetProgress(std::int64_t position) = 0;

  // One line of the on-screen log.
  virtual void AddLogLine(std::string_view line) = 0;

  // Download list. Row captions compare without case in FindDownloadRow and
  // MarkRowStarted, with case in MarkRowFinished.
  virtual void AppendDownloadRow(std::string_view caption, std::string_view shownName,
                                 std::string_view status) = 0;
  virtual int FindDownloadRow(std::string_view name) = 0;  // -1 when none
  virtual void MarkRowStarted(std::string_view name, std::string_view status) = 0;
  virtual bool MarkRowFinished(std::string_view name, bool success) = 0;

  // Rebuilds the group list for the selected region from the settings store.
  virtual void RefillGroupList() = 0;

  // Lets the window repaint and react while a request blocks. Returns false
  // when the program is closing, so the caller gives up at once.
  virtual bool ProcessPendingEvents() = 0;

  // Runs `work` on the user-interface thread and waits for it (the
  // downloader's hand-offs). Implementations without a UI thread run it here.
  virtual void RunInUiThread(const std::function<void()>& work) { work(); }
};

// Process-wide closing flag, set by "Cancel" or a closing window: requests
// fail at once, retries stop and hand-offs return.
bool ProgramClosing();
void SetProgramClosing(bool closing);

}  // namespace vq
