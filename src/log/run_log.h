#pragma once
// The downloader's run log file: dated, indented lines, one file per run.
// Each line is opened, appended, flushed and closed on its own by the thread
// that writes it: only the downloader writes the file, so no other thread
// needs to take part, and a line is in the file when WriteLogLine returns.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/local_time.h"

namespace vq {

struct RunLogOptions {
  std::filesystem::path hostFile;  // data folder + run log file name, mapped to the host
  int codePage = 1250;
  std::string longTimeFormat = "HH:mm:ss";
  bool detailedLog = false;  // detail lines and a few failure lines
  bool sectionLog = false;   // "<P>"/"</P>" section lines (also on with detailedLog)
};

class RunLog {
 public:
  explicit RunLog(RunLogOptions options, std::function<LocalTime()> clock = NowLocal);
  // The run log once took the UI port here; a null left over from then would
  // become an empty clock.
  RunLog(RunLogOptions options, std::nullptr_t) = delete;

  // Composes and writes one line whatever the switches say; returns once the
  // line is in the file (or lost, as a log never fails its caller).
  void WriteLogLine(std::string_view message);

  void Section(std::string_view message);  // when DetailedLog or SectionLog
  void Detail(std::string_view message);   // when DetailedLog
  // "EXCEPT Line " + four-digit site + ": " + message; `onlyDetailed` for the
  // sites that write only with DetailedLog.
  void Failure(int site, std::string_view message, bool onlyDetailed = false);

  bool DetailedLog() const { return options_.detailedLog; }
  bool SectionsOn() const { return options_.detailedLog || options_.sectionLog; }
  const RunLogOptions& Options() const { return options_; }

  // The process-wide section depth (never below zero).
  static std::uint16_t SectionDepth();
  static void ResetSectionDepthForTesting();

 private:
  void AppendLogFile(const std::string& currentLine);

  RunLogOptions options_;
  std::function<LocalTime()> clock_;
};

// "\Log\Install_" + ISO date + "_" + long time + ".xml", as the installation run hands it over.
std::string InstallRunLogName(const LocalTime& start, std::string_view longTimeFormat);
// The downloader's form of that name: every ":" and "-" removed.
std::string StripColonsAndDashes(std::string_view text);

}  // namespace vq
