#pragma once
// The one way work of another thread reaches a window's UI thread: a
// blocking hand-off that gives up when the program closes or the window is
// gone, as long as the UI thread has not started the work (it may reference
// the caller's stack, so it never runs after the caller left). A window
// supplies only its wake-up: a queued call in Qt, a posted message in Win32;
// that wake makes the UI thread call Drain. Without one the UI thread polls
// (Drain from its own loop, or PumpUntil).
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "install/hand_off_queue.h"

namespace vq {

class UiThreadRelay {
 public:
  // Binds the relay to the calling thread, the UI thread. `wake` is called
  // from a worker, never after the relay is gone.
  explicit UiThreadRelay(std::function<void()> wake = {});
  // The window is gone: hand-offs still waiting give up.
  ~UiThreadRelay();
  UiThreadRelay(const UiThreadRelay&) = delete;
  UiThreadRelay& operator=(const UiThreadRelay&) = delete;

  // Runs `work` on the UI thread and waits for it; on the UI thread itself at
  // once. Returns without running it when the program closes or the window
  // goes before the UI thread starts it.
  void Run(const std::function<void()>& work);

  // UI side: runs what is queued (see HandOffQueue::Drain); how many ran.
  int Drain(std::chrono::microseconds linger = HandOffQueue::kLinger,
            std::chrono::microseconds budget = HandOffQueue::kDrainBudget);
  // UI side: runs hand-offs until `done` holds, the window is gone or the
  // program closes, sleeping between them.
  void PumpUntil(const std::function<bool()>& done);
  // The window closes: no hand-off runs any more and waiting ones give up.
  void WindowGone();
  bool Gone() const;
  bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread::id uiThread_;
};

}  // namespace vq
