#pragma once
// The wizard's stall probe (VANTIQO_STALL_LOG=FILE): the window's heartbeat,
// a fine timer on the UI thread, calls Beat every 5 ms, and a watchdog thread
// keeps FILE current with each phase's longest stall and 99th percentile, a
// stall still in progress included, so a hung or killed wizard leaves its
// figures too. Without the variable no probe exists: no timer, no thread.
// The phases come from ProbedView, which sees what any window is told.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "wizard/stall_record.h"

namespace vq::gui {

class StallProbe {
 public:
  static constexpr std::chrono::milliseconds kBeat{5};

  // Starts writing `file`; the UI thread's heartbeat calls Beat every kBeat.
  explicit StallProbe(std::filesystem::path file);
  ~StallProbe();  // writes the file a last time
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  // A probe writing $VANTIQO_STALL_LOG, or nothing when it is unset or empty.
  static std::unique_ptr<StallProbe> FromEnvironment();

  // One beat of the UI thread's heartbeat; none count once stopped.
  void Beat();
  void EnterPhase(std::string_view phase);
  std::string CurrentPhase() const;
  void OpenModal(std::string_view phase);
  void CloseModal();
  // The window closed: measuring ends here (see StallRecord::Stop).
  void Stop();
  bool Stopped() const;

  std::vector<StallRecord::Figures> Summary() const;
  // Writes the file now (the watchdog does so every 200 ms).
  void WriteNow() const;

  // Marks a modal window's phase while it is open.
  class ModalScope {
   public:
    ModalScope(StallProbe* probe, std::string_view phase) : probe_(probe) {
      if (probe_) probe_->OpenModal(phase);
    }
    ~ModalScope() {
      if (probe_) probe_->CloseModal();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    StallProbe* probe_;
  };

 private:
  void Watch();

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  StallRecord record_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread watchdog_;
};

}  // namespace vq::gui
