/*
 * Passes pointers to tasks on the workers' stacks through a mutex-guarded deque to the UI thread,
 * which takes them off in Drain or RunNext and runs them in RunTaken with the lock released. A
 * task's state goes from queued to started to finished, and its worker leaves Run only when it is
 * finished or has been taken back unstarted. The flags for sleeping, draining and a pending wake,
 * all changed under the mutex, decide whether a new task needs a notify, the wake callback or
 * nothing.
 */
#include "install/hand_off_queue.h"

#include <algorithm>

namespace vq {

using Clock = std::chrono::steady_clock;

HandOffQueue::HandOffQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool HandOffQueue::SpinUntil(const std::function<bool()>& ready, std::chrono::microseconds limit) const {
  if (limit.count() <= 0) return ready();
  const Clock::time_point end = Clock::now() + limit;
  // The first clock check comes at i = 63, after 64 calls of ready, so a short limit can be
  // overrun by that many checks.
  for (unsigned i = 0;; ++i) {
    if (ready()) return true;
    // The clock is read now and then only: it costs more than the check.
    if ((i & 63u) == 63u && Clock::now() >= end) return ready();
  }
}

void HandOffQueue::Run(const std::function<void()>& work, const std::function<bool()>& abandon) {
  Task task;
  task.work = &work;
  bool callWake = false, notify = false;
  {
    std::lock_guard lock(mutex_);
    // Called with the mutex held, here and in the wait loop below, so abandon must not call back
    // into this queue.
    if (abandon()) return;
    queue_.push_back(&task);
    queued_.fetch_add(1, std::memory_order_release);
    if (uiSleeping_) {
      notify = true;
    } else if (!draining_ && !wakePending_ && wake_) {
      wakePending_ = true;
      callWake = true;
    }
  }
  // Woken after the lock is released, the UI thread does not block on it at once.
  if (notify) uiCv_.notify_one();
  if (callWake) wake_();
  // Spinning pays only while the UI thread is on a core running this hand-off.
  const Clock::time_point queuedAt = Clock::now();
  // Ends the spin early when the task is still queued after kPickUpSpin; once started, it may spin
  // for the full kSpin. True can thus mean "not picked up", so the state is read again below.
  const auto finishedOrAsleep = [&] {
    const int state = task.state.load(std::memory_order_acquire);
    return state == kFinished || (state == kQueued && Clock::now() - queuedAt > kPickUpSpin);
  };
  if (SpinUntil(finishedOrAsleep, kSpin) && task.state.load(std::memory_order_acquire) == kFinished) return;

  std::unique_lock lock(mutex_);
  while (task.state.load(std::memory_order_acquire) != kFinished) {
    // RunTaken marks a task started under this same mutex, so one seen as queued here is still in
    // the deque and can be removed before this stack frame goes.
    if (task.state.load(std::memory_order_acquire) == kQueued && abandon()) {
      queue_.erase(std::remove(queue_.begin(), queue_.end(), &task), queue_.end());
      queued_.fetch_sub(1, std::memory_order_release);
      return;
    }
    ++workersSleeping_;
    // The timeout makes the loop poll abandon about every 20 ms even if nobody calls WakeWorkers.
    workerCv_.wait_for(lock, std::chrono::milliseconds(20));
    --workersSleeping_;
  }
}

void HandOffQueue::RunTaken(std::unique_lock<std::mutex>& lock, Task* task) {
  queued_.fetch_sub(1, std::memory_order_release);
  task->state.store(kStarted, std::memory_order_relaxed);
  const std::function<void()>& work = *task->work;
  lock.unlock();
  try {
    work();
  } catch (...) {
    lock.lock();
    // Work that throws also counts as finished: its worker returns normally, and the exception
    // goes to the UI-side caller.
    task->state.store(kFinished, std::memory_order_release);
    if (workersSleeping_ > 0) workerCv_.notify_all();
    throw;
  }
  lock.lock();
  // The last touch of the task: its worker may return at once.
  task->state.store(kFinished, std::memory_order_release);
  if (workersSleeping_ > 0) {
    lock.unlock();
    workerCv_.notify_all();
    lock.lock();
  }
}

int HandOffQueue::Drain(std::chrono::microseconds linger, std::chrono::microseconds budget) {
  const Clock::time_point end = Clock::now() + budget;
  int ran = 0;
  bool more = false;
  {
    std::unique_lock lock(mutex_);
    draining_ = true;
    // Cleared under the lock before the queue is read, so work arriving after this drain can ask
    // for a new wake.
    wakePending_ = false;
    for (;;) {
      while (!queue_.empty()) {
        Task* task = queue_.front();
        queue_.pop_front();
        try {
          RunTaken(lock, task);
        } catch (...) {
          draining_ = false;
          throw;
        }
        ++ran;
      }
      if (Clock::now() >= end) break;
      // After a run of misses only every 16th linger is tried.
      const bool tryLinger = linger.count() > 0 && (lingerMisses_ < 4 || (++lingerTries_ & 15u) == 0);
      lock.unlock();
      const bool arrived =
          tryLinger &&
          SpinUntil(
              [this] { return queued_.load(std::memory_order_acquire) > 0; },
              std::min(linger, std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now())));
      if (tryLinger) lingerMisses_ = arrived ? 0 : lingerMisses_ + 1;
      lock.lock();
      // Looks again under the lock: a worker that queued after the spin saw draining_ set and sent
      // no wake, so leaving now would strand its task.
      if (!arrived && queue_.empty()) break;
    }
    draining_ = false;
    // Out of budget with work left: the UI thread comes back for it.
    more = !queue_.empty() && !uiSleeping_ && !wakePending_ && wake_;
    if (more) wakePending_ = true;
  }
  if (more) wake_();
  return ran;
}

bool HandOffQueue::RunNext() {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) return false;
  Task* task = queue_.front();
  queue_.pop_front();
  RunTaken(lock, task);
  return true;
}

bool HandOffQueue::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) {
    // Tells workers to notify uiCv_ instead of calling wake_. Nothing is run here; the caller
    // still has to take the work.
    uiSleeping_ = true;
    uiCv_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
    uiSleeping_ = false;
  }
  return !queue_.empty();
}

void HandOffQueue::WakeWorkers() {
  // With the lock held, the notify cannot fall between a worker's abandon check and its wait.
  std::lock_guard lock(mutex_);
  workerCv_.notify_all();
}

}  // namespace vq
