/*
 * Feeds UI-thread timestamps into one StallRecord while a watchdog thread turns that record into a
 * log file about every 200 ms. Both sides share record_ under mutex_, which is held for
 * bookkeeping and formatting but not for disk work, so a slow disk does not hold up a beat.
 * Construction starts the watchdog; destruction ends it, then writes once more.
 */
#include "wizard/stall_probe.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vq::gui {

namespace {
constexpr std::chrono::milliseconds kWriteEvery{200};
}

StallProbe::StallProbe(std::filesystem::path file)
    : file_(std::move(file)),
      record_(std::chrono::duration_cast<StallRecord::Micros>(kBeat), "start-up", StallRecord::Clock::now()) {
  watchdog_ = std::thread([this] { Watch(); });
}

StallProbe::~StallProbe() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the watchdog cannot test the flag and then miss the notification
    // before it starts waiting.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined before the last write, because both threads would otherwise write the same .part file.
  watchdog_.join();
  WriteNow();
}

std::unique_ptr<StallProbe> StallProbe::FromEnvironment() {
  const char* file = std::getenv("VANTIQO_STALL_LOG");
  if (!file || !*file) return nullptr;
  return std::make_unique<StallProbe>(file);
}

void StallProbe::Beat() {
  // Read before taking the lock, so a wait for the watchdog is not added to this beat's time.
  const auto now = StallRecord::Clock::now();
  std::lock_guard lock(mutex_);
  record_.Beat(now);
}

void StallProbe::EnterPhase(std::string_view phase) {
  const auto now = StallRecord::Clock::now();
  std::lock_guard lock(mutex_);
  record_.EnterPhase(phase, now);
}

std::string StallProbe::CurrentPhase() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, since the view points into the record's own storage.
  return std::string(record_.CurrentPhase());
}

void StallProbe::OpenModal(std::string_view phase) {
  const auto now = StallRecord::Clock::now();
  std::lock_guard lock(mutex_);
  record_.OpenModal(phase, now);
}

void StallProbe::CloseModal() {
  const auto now = StallRecord::Clock::now();
  std::lock_guard lock(mutex_);
  record_.CloseModal(now);
}

void StallProbe::Stop() {
  const auto now = StallRecord::Clock::now();
  std::lock_guard lock(mutex_);
  record_.Stop(now);
}

bool StallProbe::Stopped() const {
  std::lock_guard lock(mutex_);
  return record_.Stopped();
}

std::vector<StallRecord::Figures> StallProbe::Summary() const {
  std::lock_guard lock(mutex_);
  return record_.Summary(StallRecord::Clock::now());
}

// Written beside the file and renamed over it, so a reader never sees half a log.
void StallProbe::WriteNow() const {
  std::ostringstream text;
  {
    std::lock_guard lock(mutex_);
    record_.Write(text, StallRecord::Clock::now());
  }
  std::filesystem::path partial = file_;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(partial, file_, ignored);
}

void StallProbe::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kWriteEvery, [this] { return stopping_; });
    if (stopping_) break;
    // WriteNow takes the same non-recursive mutex, so it must be free here.
    lock.unlock();
    WriteNow();
    lock.lock();
  }
}

}  // namespace vq::gui
