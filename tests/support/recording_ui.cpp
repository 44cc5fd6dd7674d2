/*
 * Turns user interface calls into text entries and keeps the download rows, so that a test can
 * compare them afterwards. One mutex guards the lists, the scripted answers and the current row,
 * while the count of pending-event calls is atomic. The getters return copies, which stay valid
 * while other threads go on recording.
 */
#include "recording_ui.h"

#include "common/case_fold.h"

namespace vq::test {

// Takes the mutex itself, so it must not be called with the lock held: std::mutex is not
// recursive.
void RecordingUserInterface::Record(std::string entry) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(entry));
}

void RecordingUserInterface::ShowMessage(std::string_view id, std::string_view text, MessageKind) {
  // Locks directly instead of going through Record, so the id and the call entry are added in one
  // step.
  std::lock_guard lock(mutex_);
  messageIds_.emplace_back(id);
  calls_.push_back("message:" + std::string(id) + ":" + std::string(text));
}

bool RecordingUserInterface::AskYesNo(std::string_view id, std::string_view, std::string_view) {
  std::lock_guard lock(mutex_);
  calls_.push_back("ask:" + std::string(id));
  const auto it = answers_.find(std::string(id));
  return it != answers_.end() && it->second;
}

void RecordingUserInterface::SetStatus(std::string_view text) { Record("status:" + std::string(text)); }
void RecordingUserInterface::SetProgressMax(std::int64_t m) { Record("max:" + std::to_string(m)); }
void RecordingUserInterface::SetProgress(std::int64_t p) { Record("pos:" + std::to_string(p)); }

void RecordingUserInterface::AddLogLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  log_.emplace_back(line);
}

void RecordingUserInterface::AppendDownloadRow(std::string_view caption, std::string_view shownName,
                                               std::string_view status) {
  std::lock_guard lock(mutex_);
  rows_.push_back({std::string(caption), std::string(shownName), std::string(status), 0});
  calls_.push_back("row:" + std::string(caption));
}

int RecordingUserInterface::FindDownloadRow(std::string_view name) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (EqualsNoCase(rows_[i].caption, name)) return static_cast<int>(i);
  }
  return -1;
}

void RecordingUserInterface::MarkRowStarted(std::string_view name, std::string_view status) {
  // Looked up before locking, because FindDownloadRow takes the same mutex. The index stays valid
  // in between, as rows are only ever appended.
  const int row = FindDownloadRow(name);
  std::lock_guard lock(mutex_);
  calls_.push_back("started:" + std::string(name) + ":" + std::string(status));
  // An unknown name stores -1, so no row is current any more.
  currentRow_ = row;
  if (row >= 0) rows_[static_cast<std::size_t>(row)].status = std::string(status);
}

bool RecordingUserInterface::MarkRowFinished(std::string_view name, bool success) {
  std::lock_guard lock(mutex_);
  calls_.push_back("finished:" + std::string(name) + ":" + (success ? "1" : "0"));
  for (auto& row : rows_) {
    // The caption must match exactly here, whereas FindDownloadRow ignores case. Among equal
    // captions only the first row changes.
    if (row.caption == name) {
      row.picture = success ? kRowTick : kRowBlank;
      row.status = "Finished";
      return true;
    }
  }
  return false;
}

void RecordingUserInterface::RefillGroupList() { Record("refill"); }

bool RecordingUserInterface::ProcessPendingEvents() {
  const int n = ++pendingEvents_;
  // Runs without the mutex, so the hook may call Answer or the getters. The closing flag is read
  // afterwards, so a hook that sets it makes this same call return false.
  if (onPendingEvents) onPendingEvents(n);
  return !ProgramClosing();
}

void RecordingUserInterface::Answer(const std::string& id, bool yes) {
  std::lock_guard lock(mutex_);
  answers_[id] = yes;
}

std::vector<std::string> RecordingUserInterface::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<std::string> RecordingUserInterface::LogLines() const {
  std::lock_guard lock(mutex_);
  return log_;
}
std::vector<std::string> RecordingUserInterface::MessageIds() const {
  std::lock_guard lock(mutex_);
  return messageIds_;
}
std::vector<RecordedRow> RecordingUserInterface::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}
int RecordingUserInterface::CurrentRow() const {
  std::lock_guard lock(mutex_);
  return currentRow_;
}

}  // namespace vq::test
