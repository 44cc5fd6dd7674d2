/*
 * Matches a window id to a prepared answer, and one mutex guards all the tables. Consult logs the
 * id, then tries the oldest queued answer, the standing one and last the fallback, so a view gets
 * nothing only when all three are unset. Shown is the later step, for answers given while the
 * window is open.
 */
#include "install/dialog_answers.h"

namespace vq {

void DialogAnswers::Always(std::string_view id, DialogAnswer answer) {
  const std::lock_guard lock(mutex_);
  standing_.insert_or_assign(std::string(id), std::move(answer));
}

void DialogAnswers::Once(std::string_view id, DialogAnswer answer) {
  const std::lock_guard lock(mutex_);
  once_[std::string(id)].push_back(std::move(answer));
}

// Drops the standing answer and whatever is still queued for the id; the fallback from Otherwise
// then applies to it again.
void DialogAnswers::Forget(std::string_view id) {
  const std::lock_guard lock(mutex_);
  if (const auto it = standing_.find(id); it != standing_.end()) standing_.erase(it);
  if (const auto it = once_.find(id); it != once_.end()) once_.erase(it);
}

void DialogAnswers::Otherwise(DialogAnswer answer) {
  const std::lock_guard lock(mutex_);
  otherwise_ = std::move(answer);
}

std::optional<DialogAnswer> DialogAnswers::Consult(std::string_view id) {
  const std::lock_guard lock(mutex_);
  consulted_.emplace_back(id);
  if (const auto it = once_.find(id); it != once_.end() && !it->second.empty()) {
    DialogAnswer answer = std::move(it->second.front());
    // The emptied deque stays in the map, which is why the lookup above also tests for empty.
    it->second.pop_front();
    return answer;
  }
  if (const auto it = standing_.find(id); it != standing_.end()) return it->second;
  return otherwise_;
}

// The hook runs outside the lock: it may fill the board for the next window.
void DialogAnswers::Shown(std::string_view id) {
  std::function<void(std::string_view)> hook;
  {
    const std::lock_guard lock(mutex_);
    hook = onShown;
  }
  if (hook) hook(id);
}

std::vector<std::string> DialogAnswers::Consulted() const {
  const std::lock_guard lock(mutex_);
  return consulted_;
}

}  // namespace vq
