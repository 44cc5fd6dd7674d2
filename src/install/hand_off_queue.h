#pragma once
// Synchronous hand-offs from worker threads into the UI thread. A worker
// queues a piece of work and waits until the UI thread has run it. A hand-off
// costs little: the worker spins briefly before it sleeps, the UI thread runs
// everything queued on one wake and lingers briefly for the next, and a side
// is woken through the kernel only when it actually sleeps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vq {

class HandOffQueue {
 public:
  // How long a worker spins for a hand-off the UI thread runs, and how long
  // for one it has not picked up yet (it sleeps or is busy elsewhere).
  static constexpr std::chrono::microseconds kSpin{50};
  static constexpr std::chrono::microseconds kPickUpSpin{1};
  // How long the UI thread waits for the next hand-off of a burst.
  static constexpr std::chrono::microseconds kLinger{5};
  // The longest a Drain runs before it hands the UI thread back to its loop.
  static constexpr std::chrono::milliseconds kDrainBudget{5};

  // `wake` is called by a worker (outside any lock) when work arrives while
  // the UI thread neither drains nor sleeps in WaitForWork: it must make the
  // UI thread call Drain soon (a posted event). Empty: the UI thread polls.
  explicit HandOffQueue(std::function<void()> wake = {});

  // Worker side. Returns once `work` has run on the UI thread, or without
  // running it once `abandon` answers true before the UI thread has started
  // it (polled while waiting, and at once after WakeWorkers). A started
  // hand-off is always waited for: `work` may reference the caller's stack.
  void Run(const std::function<void()>& work, const std::function<bool()>& abandon);

  // UI side: runs the queued hand-offs in order, lingering up to `linger`
  // after each for the next, for at most `budget`. Returns how many ran.
  int Drain(std::chrono::microseconds linger = kLinger, std::chrono::microseconds budget = kDrainBudget);

  // UI side: runs the first queued hand-off only, for a polling loop that
  // does something of its own after each (it sends no wake). True when one ran.
  bool RunNext();

  // UI side: sleeps until a hand-off is queued or `timeout` passes; true when one is queued.
  bool WaitForWork(std::chrono::milliseconds timeout);

  // Makes every waiting worker check its abandon condition now.
  void WakeWorkers();

 private:
  struct Task {
    const std::function<void()>* work;
    std::atomic<int> state{0};  // queued, started, finished
  };
  static constexpr int kQueued = 0, kStarted = 1, kFinished = 2;

  // With `lock` held: runs `task`, taken off the queue, with the lock
  // released and hands it back finished; rethrows what the work threw.
  void RunTaken(std::unique_lock<std::mutex>& lock, Task* task);
  bool SpinUntil(const std::function<bool()>& ready, std::chrono::microseconds limit) const;

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable uiCv_, workerCv_;
  std::deque<Task*> queue_;
  std::atomic<int> queued_{0};
  bool uiSleeping_ = false;   // in WaitForWork
  bool draining_ = false;     // in Drain: new work is picked up there
  bool wakePending_ = false;  // `wake_` called, its Drain not yet begun
  int workersSleeping_ = 0;
  // UI thread only: lingers that found no next hand-off in a row. On a busy
  // machine the worker is rarely on a core then, and lingering only burns time.
  unsigned lingerMisses_ = 0, lingerTries_ = 0;
};

}  // namespace vq
