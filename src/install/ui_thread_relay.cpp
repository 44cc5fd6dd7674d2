/*
 * Lets worker threads run closures on the UI thread, which takes them from a queue in Drain or
 * PumpUntil. Workers wait in Run until their closure is done or the relay gives up, because the
 * window is gone or the program is closing.
 */
#include "install/ui_thread_relay.h"

#include <atomic>
#include <mutex>

#include "common/user_interface.h"

namespace vq {

// Shared with the workers waiting in Run, so it outlives the relay.
struct UiThreadRelay::Shared {
  std::mutex wakeMutex;
  std::function<void()> wake;  // empty once the relay is gone
  std::atomic<bool> gone{false};
  HandOffQueue queue;

  // The queue's closure holds this, and wake must stay declared before queue, whose initialiser
  // tests it.
  explicit Shared(std::function<void()> w)
      : wake(std::move(w)),
        queue(wake ? std::function<void()>([this] { Wake(); }) : std::function<void()>()) {}

  void Wake() {
    const std::lock_guard lock(wakeMutex);
    if (wake) wake();
  }
  bool GiveUp() const { return gone.load() || ProgramClosing(); }
};

UiThreadRelay::UiThreadRelay(std::function<void()> wake)
    : shared_(std::make_shared<Shared>(std::move(wake))), uiThread_(std::this_thread::get_id()) {}

UiThreadRelay::~UiThreadRelay() {
  WindowGone();
  // Wake calls out under this mutex, so a wake in progress finishes before the callback is
  // cleared.
  const std::lock_guard lock(shared_->wakeMutex);
  shared_->wake = nullptr;
}

void UiThreadRelay::Run(const std::function<void()>& work) {
  // Queuing from the UI thread would make it wait for itself.
  if (OnUiThread()) {
    work();
    return;
  }
  const std::shared_ptr<Shared> shared = shared_;
  if (shared->GiveUp()) return;
  shared->queue.Run(work, [&shared] { return shared->GiveUp(); });
}

int UiThreadRelay::Drain(std::chrono::microseconds linger, std::chrono::microseconds budget) {
  if (shared_->gone) return 0;
  return shared_->queue.Drain(linger, budget);
}

void UiThreadRelay::PumpUntil(const std::function<bool()>& done) {
  while (!done() && !Gone()) {
    if (Drain() == 0) shared_->queue.WaitForWork(std::chrono::milliseconds(50));
  }
}

void UiThreadRelay::WindowGone() {
  // Set before the wake-up, so workers that wake find GiveUp already true.
  shared_->gone = true;
  shared_->queue.WakeWorkers();
}

bool UiThreadRelay::Gone() const { return shared_->gone.load(); }

}  // namespace vq
