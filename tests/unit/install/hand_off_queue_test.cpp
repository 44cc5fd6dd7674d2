#include "install/hand_off_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vq {
namespace {

using namespace std::chrono_literals;

// The UI side of a test: pumps until `done` holds, bounded.
template <typename Done>
bool Pump(HandOffQueue& queue, Done done) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (queue.Drain() == 0) queue.WaitForWork(5ms);
  }
  return true;
}

TEST(HandOffQueue, EachHandOffRunsOnTheUiThreadInOrderBeforeItsWorkerGoesOn) {
  HandOffQueue queue;
  const auto ui = std::this_thread::get_id();
  std::vector<int> seen;  // touched by the UI thread only while a worker waits
  std::atomic<int> mismatches{0}, offThread{0};
  std::atomic<bool> finished{false};
  constexpr int kCount = 5000;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      queue.Run(
          [&, i] {
            if (std::this_thread::get_id() != ui) ++offThread;
            seen.push_back(i);
          },
          [] { return false; });
      // The hand-off has run when Run returns: its value is there.
      if (seen.size() != static_cast<std::size_t>(i) + 1 || seen.back() != i) ++mismatches;
    }
    finished = true;
  });
  const bool pumped = Pump(queue, [&] { return finished.load(); });
  worker.join();
  ASSERT_TRUE(pumped);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(offThread, 0);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

// A loop that does its own step after each hand-off (a window's events).
TEST(HandOffQueue, RunNextRunsOneHandOffAndLeavesTheNextToTheLoop) {
  HandOffQueue queue;
  EXPECT_FALSE(queue.RunNext());
  std::vector<int> seen;  // touched by the UI thread only
  std::vector<std::size_t> seenAtEachStep;
  std::atomic<bool> finished{false};
  constexpr int kCount = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) queue.Run([&seen, i] { seen.push_back(i); }, [] { return false; });
    finished = true;
  });
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!finished && std::chrono::steady_clock::now() < end) {
    if (queue.RunNext()) {
      seenAtEachStep.push_back(seen.size());
    } else {
      queue.WaitForWork(5ms);
    }
  }
  worker.join();
  EXPECT_FALSE(queue.RunNext());
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
  ASSERT_EQ(seenAtEachStep.size(), static_cast<std::size_t>(kCount)) << "two ran in one step";
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
    ASSERT_EQ(seenAtEachStep[static_cast<std::size_t>(i)], static_cast<std::size_t>(i) + 1);
  }
}

TEST(HandOffQueue, AHandOffNotStartedIsDroppedWhenItsWorkerGivesUp) {
  HandOffQueue queue;
  std::atomic<bool> closing{false}, returned{false}, ran{false};
  std::thread worker([&] {
    queue.Run([&] { ran = true; }, [&] { return closing.load(); });
    returned = true;
  });
  // Nobody drains: the worker waits until it is told to give up.
  closing = true;
  queue.WakeWorkers();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(queue.Drain(0us), 0) << "the dropped hand-off left the queue";
  EXPECT_FALSE(ran);
}

TEST(HandOffQueue, AStartedHandOffIsWaitedForEvenWhenItsWorkerWouldGiveUp) {
  HandOffQueue queue;
  std::atomic<bool> closing{false}, returned{false}, returnedWhileRunning{false};
  std::thread worker([&] {
    queue.Run(
        [&] {
          // The worker is told to give up while its hand-off runs, and gets
          // longer than its own polling interval to (wrongly) leave.
          closing = true;
          queue.WakeWorkers();
          const auto end = std::chrono::steady_clock::now() + 60ms;
          while (!returned && std::chrono::steady_clock::now() < end) std::this_thread::yield();
          if (returned) returnedWhileRunning = true;
        },
        [&] { return closing.load(); });
    returned = true;
  });
  EXPECT_TRUE(Pump(queue, [&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(closing);
  EXPECT_FALSE(returnedWhileRunning);
}

TEST(HandOffQueue, ALoopThatDrainsOnlyWhenWokenGetsEveryHandOff) {
  std::atomic<int> wakes{0};
  std::atomic<bool> woken{false};
  HandOffQueue queue([&] {
    ++wakes;
    woken = true;
  });
  std::atomic<int> ran{0};
  std::atomic<bool> finished{false};
  constexpr int kCount = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) queue.Run([&] { ++ran; }, [] { return false; });
    finished = true;
  });
  // A toolkit's loop: it drains only after a wake.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!finished && std::chrono::steady_clock::now() < end) {
    if (woken.exchange(false)) queue.Drain(HandOffQueue::kLinger, 1ms);
    std::this_thread::yield();
  }
  const bool finishedOnWakes = finished;
  Pump(queue, [&] { return finished.load(); });  // a lost wake must not hang the test
  worker.join();
  EXPECT_TRUE(finishedOnWakes) << "a hand-off waited for a wake that never came";
  EXPECT_EQ(ran, kCount);
  EXPECT_GE(wakes, 1);
}

}  // namespace
}  // namespace vq
