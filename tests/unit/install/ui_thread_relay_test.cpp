// The relay every window hands work to its UI thread through: a window that
// drains only when woken gets every hand-off, and a window that goes or a
// program that closes sets every waiting worker free without running its work.
#include "install/ui_thread_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "common/user_interface.h"
#include "eventually.h"

namespace vq {
namespace {

using namespace std::chrono_literals;

class UiThreadRelayTest : public ::testing::Test {
 protected:
  void TearDown() override { SetProgramClosing(false); }
};

TEST_F(UiThreadRelayTest, WorkFromTheUiThreadRunsAtOnceAndWorkFromAWorkerRunsOnTheUiThreadWhenWoken) {
  std::atomic<bool> woken{false};
  UiThreadRelay relay([&] { woken = true; });
  bool ranHere = false;
  relay.Run([&] { ranHere = true; });
  EXPECT_TRUE(ranHere);

  const auto ui = std::this_thread::get_id();
  std::atomic<int> onUi{0};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) relay.Run([&] { onUi += std::this_thread::get_id() == ui; });
    finished = true;
  });
  // A window's loop drains only on its wake-up.
  const bool done = test::Eventually([&] {
    if (woken.exchange(false)) relay.Drain();
    return finished.load();
  });
  if (!done) relay.WindowGone();  // a lost wake must not hang the test
  worker.join();
  EXPECT_TRUE(done) << "a hand-off waited for a wake that never came";
  EXPECT_EQ(onUi, 200);
}

// Each way a window stops answering frees a worker that waits, and its work never runs.
TEST_F(UiThreadRelayTest, AWaitingWorkerGivesUpWhenTheWindowGoesOrTheProgramCloses) {
  struct Case {
    const char* how;
    std::function<void(std::unique_ptr<UiThreadRelay>&)> stop;
  };
  const Case cases[] = {
      {"window gone", [](std::unique_ptr<UiThreadRelay>& r) { r->WindowGone(); }},
      {"window destroyed", [](std::unique_ptr<UiThreadRelay>& r) { r.reset(); }},
      {"program closing", [](std::unique_ptr<UiThreadRelay>&) { SetProgramClosing(true); }},
  };
  for (const auto& c : cases) {
    SetProgramClosing(false);
    std::atomic<int> wakes{0};
    auto relay = std::make_unique<UiThreadRelay>([&] { ++wakes; });
    std::atomic<bool> ran{false}, returned{false};
    UiThreadRelay* target = relay.get();
    std::thread worker([&] {
      target->Run([&] { ran = true; });
      returned = true;
    });
    // The worker is waiting once its wake-up came; the UI thread never drains.
    ASSERT_TRUE(test::Eventually([&] { return wakes.load() > 0; })) << c.how;
    EXPECT_FALSE(returned) << c.how;
    c.stop(relay);
    EXPECT_TRUE(test::Eventually([&] { return returned.load(); })) << c.how;
    if (relay) relay->WindowGone();  // frees the worker should the case have failed
    worker.join();
    EXPECT_FALSE(ran) << c.how;
    // Nothing reaches a window that is gone, and nothing new waits for it.
    if (relay) {
      EXPECT_EQ(relay->Drain(), 0) << c.how;
      std::thread late([&] { relay->Run([&] { ran = true; }); });
      late.join();
      EXPECT_FALSE(ran) << c.how;
    }
  }
}

}  // namespace
}  // namespace vq
