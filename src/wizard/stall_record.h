#pragma once
// The bookkeeping of the wizard's stall probe, without Qt or threads: the UI
// thread's heartbeats and the run's phases come in with their times; each
// phase keeps how late every heartbeat was (its stalls), and answers its
// longest stall and 99th percentile. Times are passed in, so tests drive it
// with a made-up clock.
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vq::gui {

class StallRecord {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;
  using Micros = std::chrono::microseconds;

  // `interval`: the heartbeat's period; a beat later than that is a stall.
  StallRecord(Micros interval, std::string_view firstPhase, Time start);

  // A heartbeat of the UI thread. The first one starts the measuring (what
  // went before is the wait for the loop's first turn); each later one closes
  // the gap since the one before. A gap goes whole to the phase it spent most
  // of its time in, so a stall across a phase change is never cut in two.
  void Beat(Time at);
  // The run moved on ("first half", "group page", ...); a modal window open
  // over it stays the current phase until it closes.
  void EnterPhase(std::string_view phase, Time at);
  // A modal window opens or closes; it is a phase of its own while open.
  void OpenModal(std::string_view phase, Time at);
  void CloseModal(Time at);
  // The window closed: the gap open now is the last sample; what follows
  // (tearing down) is no stall the user sees.
  void Stop(Time at);
  bool Stopped() const { return stopped_; }

  std::string_view CurrentPhase() const;

  struct Figures {
    std::string phase;
    std::size_t beats = 0;  // samples: gaps closed in this phase
    Micros longest{0};
    Micros p99{0};  // nearest rank
  };
  // Per phase in the order the phases first came; a gap still open at `now`
  // counts as a sample (a stall in progress shows).
  std::vector<Figures> Summary(Time now) const;
  // Time from the start to the first heartbeat; zero before it.
  Micros FirstBeatAfter() const { return firstBeatAfter_; }

  // The stall log: a comment line, a header and one tab-separated row per
  // phase, milliseconds with one decimal.
  void Write(std::ostream& out, Time now) const;

 private:
  struct Phase {
    std::string name;
    std::vector<Micros::rep> samples;
    Micros share{0};  // time of the open gap spent in this phase
  };
  Phase& PhaseNamed(std::string_view name);
  std::size_t Current() const { return modals_.empty() ? base_ : modals_.back(); }
  // Adds the time since the last phase change to the current phase's share.
  void CloseSegment(Time at);
  // The phase that held most of the gap open until `now`.
  std::size_t GapOwner(Time now) const;
  Micros Lateness(Time gapEnd) const;

  Micros interval_;
  std::vector<Phase> phases_;
  std::size_t base_ = 0;
  std::vector<std::size_t> modals_;
  Time created_;
  bool started_ = false;
  bool stopped_ = false;
  Time gapStart_{};
  Time segmentStart_{};
  Micros firstBeatAfter_{0};
};

}  // namespace vq::gui
