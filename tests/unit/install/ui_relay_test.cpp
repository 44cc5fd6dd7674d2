#include "install/ui_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "recording_ui.h"

namespace vq::test {
namespace {

// Notes the threads its log lines were added on; a "refuse" message throws.
class ThreadNotingUi : public RecordingUserInterface {
 public:
  void AddLogLine(std::string_view line) override {
    {
      const std::lock_guard lock(mutex_);
      threads_.insert(std::this_thread::get_id());
    }
    RecordingUserInterface::AddLogLine(line);
  }
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override {
    if (id == "refuse") throw std::runtime_error("refused");
    RecordingUserInterface::ShowMessage(id, text, kind);
  }
  std::set<std::thread::id> Threads() const {
    const std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

// Waits (bounded) until the UI thread has run its pending events `n` more times.
bool PendingEventsRan(const RecordingUserInterface& ui, int n) {
  const int from = ui.PendingEventCalls();
  for (int i = 0; i < 10000; ++i) {
    if (ui.PendingEventCalls() >= from + n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(AnsweringWait, TheWorkRunsAwayWhileItsCallsToTheUserRunOnTheWaitingThreadInOrder) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  ui.Answer("keep", true);
  std::thread::id workThread;
  const int result = RunAnswering(ui, [&](UserInterface& relay) {
    workThread = std::this_thread::get_id();
    relay.AddLogLine("first");
    relay.AppendDownloadRow("Akcje", "Akcje", "waiting...");
    const bool keep = relay.AskYesNo("keep", "Vantiqo", "Keep?");
    const bool drop = relay.AskYesNo("drop", "Vantiqo", "Drop?");
    const int row = relay.FindDownloadRow("AKCJE");
    relay.AddLogLine("second");
    return (keep ? 100 : 0) + (drop ? 10 : 0) + row;
  });
  EXPECT_EQ(result, 100);  // the answers reached the work: yes, no, row 0
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(ui.Threads(), (std::set<std::thread::id>{std::this_thread::get_id()}));
  ASSERT_EQ(ui.Rows().size(), 1u);
  EXPECT_EQ(ui.Rows()[0].caption, "Akcje");
}

TEST(AnsweringWait, FailuresCrossToTheOtherThread) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  EXPECT_THROW(RunAnswering(ui, [](UserInterface&) -> int { throw std::runtime_error("step failed"); }),
               std::runtime_error);
  const bool sawRefusal = RunAnswering(ui, [](UserInterface& relay) {
    try {
      relay.ShowMessage("refuse", "text", MessageKind::Error);
    } catch (const std::runtime_error&) {
      return true;
    }
    return false;
  });
  EXPECT_TRUE(sawRefusal);
}

// The window answers while the work runs, after each of the work's calls to
// it, and at least once even when the work is over at once.
TEST(AnsweringWait, PendingEventsRunDuringTheWork) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  EXPECT_TRUE(RunAnswering(ui, [&ui](UserInterface&) { return PendingEventsRan(ui, 3); }));
  EXPECT_TRUE(RunAnswering(ui, [&ui](UserInterface& relay) {
    relay.AddLogLine("shown");
    return PendingEventsRan(ui, 1);
  }));
  const int before = ui.PendingEventCalls();
  RunAnswering(ui, [](UserInterface&) {});
  EXPECT_GE(ui.PendingEventCalls(), before + 1);
}

// A step begins with the window's events, before its work starts, so work
// the UI thread did just before does not run into the step's first beat.
TEST(AnsweringWait, TheWindowAnswersBeforeTheWorkBegins) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  const int before = ui.PendingEventCalls();
  EXPECT_GT(RunAnswering(ui, [&ui](UserInterface&) { return ui.PendingEventCalls(); }), before);
}

// Each call the work relays is followed by the window's events before the
// work goes on, the last one too, so the window shows every state it passed.
TEST(AnsweringWait, TheWindowRunsItsEventsAfterEachRelayedCall) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  std::vector<std::size_t> linesSeen;  // by each events run, on the UI thread
  ui.onPendingEvents = [&](int) { linesSeen.push_back(ui.LogLines().size()); };
  RunAnswering(ui, [](UserInterface& relay) {
    relay.AddLogLine("one");
    relay.AddLogLine("two");
  });
  linesSeen.erase(std::unique(linesSeen.begin(), linesSeen.end()), linesSeen.end());
  ASSERT_GE(linesSeen.size(), 2u);
  EXPECT_EQ(std::vector<std::size_t>(linesSeen.end() - 2, linesSeen.end()), (std::vector<std::size_t>{1, 2}));
}

// A failure of the window's events does not abandon the work: its question
// is still answered, and the failure reaches the caller once the work ended.
TEST(AnsweringWait, AFailingEventsRunWaitsForTheWorksEnd) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  ui.Answer("keep", true);
  ui.onPendingEvents = [](int n) {
    if (n == 1) throw std::runtime_error("window failed");
  };
  bool kept = false;
  try {
    RunAnswering(ui, [&](UserInterface& relay) {
      PendingEventsRan(ui, 1);
      kept = relay.AskYesNo("keep", "Vantiqo", "Keep?");
      relay.AddLogLine("after the failure");
    });
    ADD_FAILURE() << "the events' failure was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "window failed");
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"after the failure"}));
}

// "Cancel" pressed while the work runs does not cut it short: it ends and its
// calls still reach the window; the caller decides what comes next.
TEST(AnsweringWait, ClosingDuringTheWorkLetsItEnd) {
  ClosingFlagGuard closing;
  ThreadNotingUi ui;
  ui.onPendingEvents = [](int) { SetProgramClosing(true); };
  const bool sawClosing = RunAnswering(ui, [](UserInterface& relay) {
    for (int i = 0; i < 10000 && !ProgramClosing(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    relay.AddLogLine("after the Cancel");
    return !relay.ProcessPendingEvents();
  });
  EXPECT_TRUE(sawClosing);
  EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"after the Cancel"}));
}

}  // namespace
}  // namespace vq::test
