/*
 * Turns messages into dated, tab-indented lines at the end of the run's file. Section, Detail and
 * Failure apply the switches and pass on to WriteLogLine, which takes the indent from a depth
 * shared by all RunLog objects of the process; AppendLogFile then adds the time, converts the text
 * and writes it.
 */
#include "log/run_log.h"

#include <atomic>
#include <cstdio>

#include "common/code_page.h"
#include "platform/host_file.h"

namespace vq {

namespace {
std::atomic<std::uint16_t> gSectionDepth{0};
}

RunLog::RunLog(RunLogOptions options, std::function<LocalTime()> clock)
    : options_(std::move(options)), clock_(std::move(clock)) {}

void RunLog::WriteLogLine(std::string_view message) {
  std::uint16_t depth = gSectionDepth.load();
  // A closing tag lowers the depth before the indent is made, an opening tag raises it after, so
  // both tags of a section line up. At depth 1 a "<P>" line gets two tabs, the lines inside three,
  // and its "</P>" line two again.
  if (message.find("</P>") != std::string_view::npos && depth > 0) --depth;
  std::string currentLine(static_cast<std::size_t>(depth) + 1, '\t');
  currentLine.append(message);
  if (message.find("<P>") != std::string_view::npos) ++depth;
  gSectionDepth.store(depth);
  AppendLogFile(currentLine);
}

void RunLog::Section(std::string_view message) {
  if (SectionsOn()) WriteLogLine(message);
}

void RunLog::Detail(std::string_view message) {
  if (options_.detailedLog) WriteLogLine(message);
}

void RunLog::Failure(int site, std::string_view message, bool onlyDetailed) {
  if (onlyDetailed && !options_.detailedLog) return;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "EXCEPT Line %04d: ", site);
  WriteLogLine(std::string(prefix) + std::string(message));
}

void RunLog::AppendLogFile(const std::string& currentLine) {
  const LocalTime now = clock_();
  std::string line =
      IsoDateText(now) + " " + FormatLongTime(options_.longTimeFormat, now) + " " + currentLine;
  line = ToAnsi(line, options_.codePage) + "\r\n";
  std::FILE* out = OpenHostFile(options_.hostFile, "ab");
  if (out == nullptr) return;  // the line is lost, as a log must never stop the run
  // Unbuffered: the line goes out in one write, with no buffer to set up per line.
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  std::fclose(out);
}

std::uint16_t RunLog::SectionDepth() { return gSectionDepth.load(); }
void RunLog::ResetSectionDepthForTesting() { gSectionDepth.store(0); }

std::string InstallRunLogName(const LocalTime& start, std::string_view longTimeFormat) {
  return "\\Log\\Install_" + IsoDateText(start) + "_" + FormatLongTime(longTimeFormat, start) + ".xml";
}

// "14:07:09" becomes "140709". A drive's colon would go too, so pass the name without one.
std::string StripColonsAndDashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ':' && c != '-') out += c;
  }
  return out;
}

}  // namespace vq
