/*
 * Brackets a piece of work with two section lines, the second carrying the elapsed milliseconds.
 */
#include "log/timed_section.h"

#include "log/run_log.h"

namespace vq {

std::string Stopwatch::Ms() const {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
          .count());
}

TimedSection::TimedSection(RunLog& log, std::string_view opening) : log_(log) {
  log_.Section(opening);
  // Restarted here, so writing the opening line is not counted.
  watch_ = Stopwatch();
}

void TimedSection::Close(std::string_view before, std::string_view after) {
  log_.Section(std::string(before) + watch_.Ms() + "ms" + std::string(after));
}

}  // namespace vq
