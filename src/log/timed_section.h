#pragma once
// A timed run-log section: the opening section line, the work, and a closing
// section line that carries the milliseconds it took. Each caller composes
// its own closing text around the number, as the texts differ in spacing.
// Closing is explicit: a path that leaves without Close() writes no closing
// line.
#include <chrono>
#include <string>
#include <string_view>

namespace vq {

class RunLog;

// Whole milliseconds since it started, as decimal text.
class Stopwatch {
 public:
  std::string Ms() const;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class TimedSection {
 public:
  // Writes `opening` as a section line; the clock starts after it.
  TimedSection(RunLog& log, std::string_view opening);
  // Writes `before` + milliseconds + "ms" + `after` as a section line.
  void Close(std::string_view before, std::string_view after = {});

 private:
  RunLog& log_;
  Stopwatch watch_;
};

}  // namespace vq
