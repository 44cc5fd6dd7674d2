/*
 * Turns heartbeat times into lateness samples per phase. Between two beats each phase gathers its
 * share of the open gap; the next beat gives the whole gap's lateness to one owner and clears the
 * shares. Phase changes therefore settle the running segment before they switch. Summary judges
 * the open gap on copies, so reading the figures changes nothing. Nothing here locks, so callers
 * on several threads must serialise.
 */
#include "wizard/stall_record.h"

#include <algorithm>
#include <cstdio>

namespace vq::gui {

namespace {

using Micros = StallRecord::Micros;

Micros NearestRankP99(std::vector<Micros::rep> samples) {
  if (samples.empty()) return Micros{0};
  // Nearest rank: the smallest sample with at least 99% of them at or below it.
  const std::size_t rank = (samples.size() * 99 + 99) / 100;
  auto nth = samples.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  std::nth_element(samples.begin(), nth, samples.end());
  return Micros{*nth};
}

std::string Millis(Micros value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value.count()) / 1000.0);
  return text;
}

}  // namespace

StallRecord::StallRecord(Micros interval, std::string_view firstPhase, Time start)
    : interval_(interval), created_(start) {
  // Becomes index 0, where base_ starts, so Current() has a valid phase from here on.
  PhaseNamed(firstPhase);
}

// Adds the name if it is new; a returning phase goes on with its old samples. The reference holds
// only until phases_ next grows.
StallRecord::Phase& StallRecord::PhaseNamed(std::string_view name) {
  for (auto& phase : phases_) {
    if (phase.name == name) return phase;
  }
  phases_.push_back(Phase{std::string(name), {}, Micros{0}});
  return phases_.back();
}

std::string_view StallRecord::CurrentPhase() const { return phases_[Current()].name; }

void StallRecord::CloseSegment(Time at) {
  // Time before the first beat belongs to no gap, so it adds to no share.
  if (started_ && at > segmentStart_)
    phases_[Current()].share += std::chrono::duration_cast<Micros>(at - segmentStart_);
  segmentStart_ = std::max(segmentStart_, at);
}

std::size_t StallRecord::GapOwner(Time now) const {
  std::vector<Micros> shares;
  for (const auto& phase : phases_) shares.push_back(phase.share);
  if (now > segmentStart_) shares[Current()] += std::chrono::duration_cast<Micros>(now - segmentStart_);
  // Starting from the current phase with a strict comparison lets it win ties. After 3 ms in one
  // phase and 9 ms in the next, the second owns all 12 ms.
  std::size_t owner = Current();
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (shares[i] > shares[owner]) owner = i;
  }
  return owner;
}

Micros StallRecord::Lateness(Time gapEnd) const {
  const auto gap = std::chrono::duration_cast<Micros>(gapEnd - gapStart_);
  // At a 5 ms interval a 12 ms gap is 7 ms late; a 4 ms gap counts as 0, not as negative.
  return gap > interval_ ? gap - interval_ : Micros{0};
}

void StallRecord::Beat(Time at) {
  if (stopped_) return;
  if (!started_) {
    started_ = true;
    firstBeatAfter_ = std::chrono::duration_cast<Micros>(at - created_);
    gapStart_ = segmentStart_ = at;
    return;
  }
  const std::size_t owner = GapOwner(at);
  phases_[owner].samples.push_back(Lateness(at).count());
  for (auto& phase : phases_) phase.share = Micros{0};
  gapStart_ = segmentStart_ = at;
}

void StallRecord::EnterPhase(std::string_view phase, Time at) {
  if (stopped_) return;
  CloseSegment(at);
  const std::size_t index = static_cast<std::size_t>(&PhaseNamed(phase) - phases_.data());
  base_ = index;
}

void StallRecord::OpenModal(std::string_view phase, Time at) {
  if (stopped_) return;
  CloseSegment(at);
  const std::size_t index = static_cast<std::size_t>(&PhaseNamed(phase) - phases_.data());
  modals_.push_back(index);
}

void StallRecord::CloseModal(Time at) {
  if (stopped_) return;
  CloseSegment(at);
  if (!modals_.empty()) modals_.pop_back();
}

void StallRecord::Stop(Time at) {
  if (stopped_) return;
  // Must come before stopped_ is set, since Beat ignores calls after that.
  if (started_) Beat(at);
  stopped_ = true;
}

std::vector<StallRecord::Figures> StallRecord::Summary(Time now) const {
  // The open gap counts as if a beat came now.
  std::size_t openOwner = phases_.size();
  if (started_ && !stopped_ && now > gapStart_) openOwner = GapOwner(now);
  std::vector<Figures> figures;
  for (std::size_t i = 0; i < phases_.size(); ++i) {
    std::vector<Micros::rep> samples = phases_[i].samples;
    // With no open gap openOwner is phases_.size(), which matches no index.
    if (i == openOwner) samples.push_back(Lateness(now).count());
    Figures row;
    row.phase = phases_[i].name;
    row.beats = samples.size();
    if (!samples.empty()) row.longest = Micros{*std::max_element(samples.begin(), samples.end())};
    // Comes last because it moves the samples away.
    row.p99 = NearestRankP99(std::move(samples));
    figures.push_back(std::move(row));
  }
  return figures;
}

void StallRecord::Write(std::ostream& out, Time now) const {
  out << "# event-loop stalls of the wizard in ms; first heartbeat after " << Millis(firstBeatAfter_)
      << " ms\n";
  out << "phase\tbeats\tlongest_ms\tp99_ms\n";
  for (const auto& row : Summary(now))
    out << row.phase << '\t' << row.beats << '\t' << Millis(row.longest) << '\t' << Millis(row.p99) << '\n';
}

}  // namespace vq::gui
