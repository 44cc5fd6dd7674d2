#pragma once
// A machine whose calls on the UI thread are timed sections of the stall
// trace, so a late gap names the machine work inside it (win32_stall --trace).
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "watched_machine.h"
#include "win32_stall_trace.h"

namespace vq::bench {

class TracedMachine final {
 public:
  TracedMachine(Machine& inner, StallTrace* trace) : watched_(inner) {
    if (!trace) return;
    // Only the thread that made the machine runs the loop; other threads'
    // calls stall nothing.
    watched_.before = [this, trace](std::string_view call, std::string_view arg) {
      if (std::this_thread::get_id() != ui_) return;
      std::string label = "machine " + std::string(call);
      if (!arg.empty()) label += "(" + std::string(arg.substr(0, 48)) + ")";
      open_.push_back(std::make_unique<StallTrace::Section>(*trace, std::move(label)));
    };
    watched_.after = [this] {
      if (std::this_thread::get_id() == ui_) open_.pop_back();
    };
  }

  Machine& machine() { return watched_; }

 private:
  test::WatchedMachine watched_;
  std::thread::id ui_ = std::this_thread::get_id();
  std::vector<std::unique_ptr<StallTrace::Section>> open_;  // UI thread only
};

}  // namespace vq::bench
