/*
 * Checks the lines a timed section puts into the run log: the constructor writes the opening text,
 * and Close writes the closing text around the measured milliseconds. Lines logged in between are
 * indented by the section. Each test reads the file back without its time stamps, so the expected
 * lines start at the tabs.
 */
#include "log/timed_section.h"

#include <gtest/gtest.h>

#include <regex>

#include "log/run_log.h"
#include "run_log_lines.h"
#include "temp_folder.h"

namespace vq {
namespace {

class TimedSectionLog : public ::testing::Test {
 protected:
  // The depth outlives a single log, so it is cleared on both sides of a test; one test here
  // leaves its section unclosed.
  TimedSectionLog() { RunLog::ResetSectionDepthForTesting(); }
  ~TimedSectionLog() override { RunLog::ResetSectionDepthForTesting(); }

  RunLog Make(bool sections) {
    RunLogOptions o;
    o.hostFile = dir_ / "Install.xml";
    o.sectionLog = sections;
    return RunLog(o, [] { return LocalTime{2019, 12, 31, 10, 11, 12}; });
  }
  std::vector<std::string> Messages() const { return test::RunLogMessages(dir_ / "Install.xml"); }

  test::TempFolder folder_{"vq-timed"};
  // A reference into folder_, which therefore has to be declared, and so constructed, first.
  const std::filesystem::path& dir_ = folder_.path();
};

// The closing texts of the run log differ in where the spaces go.
TEST_F(TimedSectionLog, ClosingLineIsTheCallersTextAroundTheMilliseconds) {
  // The number gets no space of its own: "</P>Wczytja_Caly_Indeks GRP" closes as, say, GRP15ms,
  // and any gap has to be in the caller's text.
  struct Case {
    const char* before;
    const char* after;
    const char* pattern;
  };
  const Case cases[] = {
      {"</P>GetZIPIdx ", "", R"(\t</P>GetZIPIdx \d+ms)"},
      {"</P>Wczytja_Caly_Indeks GRP", "", R"(\t</P>Wczytja_Caly_Indeks GRP\d+ms)"},
      {"</P>Pobierz Dane New : ", " Akcje NewZIP : True",
       R"(\t</P>Pobierz Dane New : \d+ms Akcje NewZIP : True)"},
  };
  for (const Case& c : cases) {
    // The log appends, so the file of the previous case has to go or the count of three lines
    // below would fail.
    std::filesystem::remove(dir_ / "Install.xml");
    RunLog log = Make(true);
    TimedSection section(log, "<P>Work");
    log.WriteLogLine("inside");
    section.Close(c.before, c.after);
    const std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 3u) << c.before;
    EXPECT_EQ(lines[0], "\t<P>Work");
    EXPECT_EQ(lines[1], "\t\tinside");
    // The duration differs from run to run, so a pattern stands in for the digits; regex_match
    // must cover the whole line, which also rules out extra text at either end.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(c.pattern))) << lines[2];
    EXPECT_EQ(RunLog::SectionDepth(), 0);
  }
}

TEST_F(TimedSectionLog, ASectionLeftWithoutClosingWritesOnlyItsOpeningLine) {
  RunLog log = Make(true);
  {
    TimedSection section(log, "<P>Thread 172032");
    log.WriteLogLine("EXCEPT Line 4932: failed");
  }
  // Leaving the scope adds no closing line, so a section abandoned after a failure shows no
  // duration.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"\t<P>Thread 172032", "\t\tEXCEPT Line 4932: failed"}));
}

TEST_F(TimedSectionLog, WritesNothingWhenSectionLinesAreOff) {
  RunLog log = Make(false);
  TimedSection section(log, "<P>PobierzDAT");
  section.Close("</P>PobierzDAT ");
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace vq
