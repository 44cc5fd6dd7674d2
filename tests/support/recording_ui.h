#pragma once
// A UserInterface double that keeps every call and answers questions from a
// script. Safe to call from several threads (the downloader calls it too).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/user_interface.h"
#include "install/wizard_view.h"

namespace vq::test {

struct RecordedRow {
  std::string caption;
  std::string shownName;
  std::string status;
  int picture = kRowCross;  // a RowPicture, as ListRow::picture
};

class RecordingUserInterface : public UserInterface {
 public:
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void SetStatus(std::string_view text) override;
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void AddLogLine(std::string_view line) override;
  void AppendDownloadRow(std::string_view caption, std::string_view shownName,
                         std::string_view status) override;
  int FindDownloadRow(std::string_view name) override;
  void MarkRowStarted(std::string_view name, std::string_view status) override;
  bool MarkRowFinished(std::string_view name, bool success) override;
  void RefillGroupList() override;
  bool ProcessPendingEvents() override;

  // Script: the answer for a question id (unlisted ids answer "No").
  void Answer(const std::string& id, bool yes);
  // Called on every ProcessPendingEvents, e.g. to set the closing flag.
  std::function<void(int callNumber)> onPendingEvents;

  // What happened, one entry per call: "message:<id>:<text>", "ask:<id>",
  // "status:<text>", "max:<n>", "pos:<n>", "started:<name>:<status>",
  // "finished:<name>:<0|1>", "refill".
  std::vector<std::string> Calls() const;
  std::vector<std::string> LogLines() const;
  std::vector<std::string> MessageIds() const;
  std::vector<RecordedRow> Rows() const;
  int PendingEventCalls() const { return pendingEvents_.load(); }
  int CurrentRow() const;

 private:
  void Record(std::string entry);
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> log_;
  std::vector<std::string> messageIds_;
  std::vector<RecordedRow> rows_;
  std::map<std::string, bool> answers_;
  int currentRow_ = -1;
  std::atomic<int> pendingEvents_{0};
};

// Resets the process-wide closing flag when a test begins and ends.
struct ClosingFlagGuard {
  ClosingFlagGuard() { SetProgramClosing(false); }
  ~ClosingFlagGuard() { SetProgramClosing(false); }
};

}  // namespace vq::test
