#include "install/ui_relay.h"

namespace vq {

void UiRelay::Relay(const std::function<void()>& call) {
  Pending pending{&call, nullptr};
  std::unique_lock lock(mutex_);
  queue_.push_back(&pending);
  wake_.notify_all();
  wake_.wait(lock, [&pending] { return pending.done; });
  if (pending.error) std::rethrow_exception(pending.error);
}

void UiRelay::Finish() {
  const std::lock_guard lock(mutex_);
  finished_ = true;
  wake_.notify_all();
}

void UiRelay::Serve() {
  std::exception_ptr eventsError;
  bool answered = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, kBeat, [this] { return finished_ || !queue_.empty(); });
    bool relayed = false;
    while (!queue_.empty()) {
      Pending* pending = queue_.front();
      queue_.pop_front();
      lock.unlock();
      try {
        (*pending->run)();
      } catch (...) {
        pending->error = std::current_exception();
      }
      lock.lock();
      pending->done = true;
      relayed = true;
      wake_.notify_all();
    }
    if (finished_ && answered && !relayed) break;
    lock.unlock();
    try {
      ui_.ProcessPendingEvents();
    } catch (...) {
      // The work may be waiting on a relayed call: keep serving it to its end.
      if (!eventsError) eventsError = std::current_exception();
    }
    answered = true;
    lock.lock();
  }
  lock.unlock();
  if (eventsError) std::rethrow_exception(eventsError);
}

void UiRelay::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  Relay([&] { ui_.ShowMessage(id, text, kind); });
}

bool UiRelay::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  bool yes = false;
  Relay([&] { yes = ui_.AskYesNo(id, caption, text); });
  return yes;
}

void UiRelay::SetStatus(std::string_view text) {
  Relay([&] { ui_.SetStatus(text); });
}

void UiRelay::SetProgressMax(std::int64_t maximum) {
  Relay([&] { ui_.SetProgressMax(maximum); });
}

void UiRelay::SetProgress(std::int64_t position) {
  Relay([&] { ui_.SetProgress(position); });
}

void UiRelay::AddLogLine(std::string_view line) {
  Relay([&] { ui_.AddLogLine(line); });
}

void UiRelay::AppendDownloadRow(std::string_view caption, std::string_view shownName,
                                std::string_view status) {
  Relay([&] { ui_.AppendDownloadRow(caption, shownName, status); });
}

int UiRelay::FindDownloadRow(std::string_view name) {
  int row = -1;
  Relay([&] { row = ui_.FindDownloadRow(name); });
  return row;
}

void UiRelay::MarkRowStarted(std::string_view name, std::string_view status) {
  Relay([&] { ui_.MarkRowStarted(name, status); });
}

bool UiRelay::MarkRowFinished(std::string_view name, bool success) {
  bool found = false;
  Relay([&] { found = ui_.MarkRowFinished(name, success); });
  return found;
}

void UiRelay::RefillGroupList() {
  Relay([&] { ui_.RefillGroupList(); });
}

bool UiRelay::ProcessPendingEvents() {
  bool open = false;
  Relay([&] { open = ui_.ProcessPendingEvents(); });
  return open;
}

void UiRelay::RunInUiThread(const std::function<void()>& work) {
  Relay([&] { ui_.RunInUiThread(work); });
}

}  // namespace vq
