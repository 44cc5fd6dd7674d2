#pragma once
// Blocking machine or store work (stopping services, removing an earlier
// installation, opening a keyed store, starting programs) runs on a helper
// thread while the window keeps answering, as it does during a request.
// Whatever the work says to its user goes through a relay that runs each
// call on the waiting UI thread, in order, and waits for it: the window's
// controls are only ever touched from that thread, and a question's answer
// reaches the work as before.
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

#include "common/user_interface.h"
#include "install/hand_off_queue.h"

namespace vq {

class UiRelay final : public UserInterface {
 public:
  // How long the UI thread waits for the work before it runs pending events.
  static constexpr std::chrono::milliseconds kBeat{10};

  explicit UiRelay(UserInterface& ui) : ui_(ui) {}
  UiRelay(const UiRelay&) = delete;
  UiRelay& operator=(const UiRelay&) = delete;

  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void SetStatus(std::string_view text) override;
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void AddLogLine(std::string_view line) override;
  void AppendDownloadRow(std::string_view caption, std::string_view shownName,
                         std::string_view status) override;
  int FindDownloadRow(std::string_view name) override;
  void MarkRowStarted(std::string_view name, std::string_view status) override;
  bool MarkRowFinished(std::string_view name, bool success) override;
  void RefillGroupList() override;
  bool ProcessPendingEvents() override;
  void RunInUiThread(const std::function<void()>& work) override;

  // On the UI thread before the work starts: runs the pending events, so a
  // step begun after work on the UI thread does not add a beat to its stall.
  void Open();
  // The work's end, however it ended; from the work's thread, after its last
  // relayed call. Handed to the UI thread like a call, so it lands behind them.
  void Finish();
  // On the UI thread until Finish: runs the relayed calls as they come and
  // the pending events every kBeat, at least once, and after each relayed
  // call, so the window shows what the call changed. Rethrows the first
  // failure of the events, since Open, once the work has ended.
  void Serve();

 private:
  // From the work's thread: runs `call` on the UI thread and waits for it.
  void Relay(const std::function<void()>& call);
  // The window's pending events; a failure is kept for Serve to rethrow, as
  // the work may be waiting on a relayed call.
  void RunEvents();

  UserInterface& ui_;
  // No wake-up: Serve sleeps in the queue between beats. Nothing queued is
  // ever given up, as a question must get its answer.
  HandOffQueue queue_;
  // UI thread only: set by the hand-offs as they run.
  bool finished_ = false;
  bool relayed_ = false;
  std::exception_ptr eventsError_;
};

// Runs work(UserInterface&) on a helper thread while the calling UI thread
// serves the relay; returns the work's result or rethrows its exception. The
// caller checks the closing flag afterwards: "Cancel" pressed meanwhile ends
// the run at the next step, the work itself is never cut short.
template <typename Work>
auto RunAnswering(UserInterface& ui, Work work) -> std::invoke_result_t<Work&, UserInterface&> {
  UiRelay relay(ui);
  relay.Open();
  auto done = std::async(std::launch::async, [&relay, &work] {
    struct Finished {
      UiRelay& relay;
      ~Finished() { relay.Finish(); }
    } finished{relay};
    return work(static_cast<UserInterface&>(relay));
  });
  relay.Serve();
  return done.get();
}

}  // namespace vq
