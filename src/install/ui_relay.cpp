/*
 * Carries calls made on a helper thread over to the UI thread and blocks the caller until each has
 * run. The overrides wrap their arguments and results by reference, which holds because Relay does
 * not return before the call is done. Meanwhile the UI thread stays in Serve, alternating between
 * the queue and the window's events, until the closure queued by Finish has run.
 */
#include "install/ui_relay.h"

#include <exception>

namespace vq {

namespace {

// As the give-up test it leaves the queue no early way out; the closures point into the waiting
// caller's stack.
bool Never() { return false; }

}  // namespace

void UiRelay::Relay(const std::function<void()>& call) {
  // One pointer in the closure: the hand-off needs no allocation.
  struct Pending {
    UiRelay& relay;
    const std::function<void()>& call;
    std::exception_ptr error;
  } pending{*this, call, nullptr};
  const std::function<void()> run = [&pending] {
    pending.relay.relayed_ = true;
    // Caught here so that a failing call does not break Serve's loop; the error is rethrown on the
    // thread that asked.
    try {
      pending.call();
    } catch (...) {
      pending.error = std::current_exception();
    }
  };
  queue_.Run(run, Never);
  if (pending.error) std::rethrow_exception(pending.error);
}

// Bypasses Relay, so relayed_ stays false and Serve can tell the end from a call that still needs
// its events run.
void UiRelay::Finish() {
  const std::function<void()> finish = [this] { finished_ = true; };
  queue_.Run(finish, Never);
}

void UiRelay::Open() { RunEvents(); }

void UiRelay::RunEvents() {
  try {
    ui_.ProcessPendingEvents();
  } catch (...) {
    if (!eventsError_) eventsError_ = std::current_exception();
  }
}

void UiRelay::Serve() {
  bool answered = false;
  for (;;) {
    if (!finished_) queue_.WaitForWork(kBeat);
    relayed_ = false;
    // One hand-off at a time: the window's events run after each relayed call.
    queue_.RunNext();
    // If the work ends without relaying anything, the first pass has answered false and runs the
    // events once; the second pass leaves.
    if (finished_ && answered && !relayed_) break;
    RunEvents();
    answered = true;
  }
  // Thrown only after the loop, since leaving earlier would strand work waiting on a call. It
  // takes precedence over the work's own result, which RunAnswering then does not fetch.
  if (eventsError_) std::rethrow_exception(eventsError_);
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
