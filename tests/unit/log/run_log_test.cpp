/*
 * Checks the run log byte by byte: a fixture builds logs with a fixed clock on a file in a
 * temporary folder, writes lines and compares the whole file. A line is a time stamp, tabs for the
 * section depth and the text, ended by CR LF. The depth belongs to the RunLog class and not to one
 * log, so it is reset around each fixture test. The last test covers the name of the log file,
 * which needs no fixture.
 */
#include "log/run_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace vq {
namespace {

class RunLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test may end with sections still open, and without this reset the next log would start its
    // lines too far to the right.
    RunLog::ResetSectionDepthForTesting();
    dir_ = folder_.path();
  }
  void TearDown() override { RunLog::ResetSectionDepthForTesting(); }

  RunLog Make(bool detailed, bool section) {
    RunLogOptions o;
    o.hostFile = dir_ / "Install.xml";
    o.detailedLog = detailed;
    o.sectionLog = section;
    o.longTimeFormat = "HH:mm:ss";
    return RunLog(o, [] { return LocalTime{2019, 12, 31, 10, 11, 12}; });
  }

  std::string Content() const {
    std::ifstream in(dir_ / "Install.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::TempFolder folder_;
  std::filesystem::path dir_;
};

TEST_F(RunLogFile, SectionsIndentTheLinesBetweenThem) {
  RunLog log = Make(true, true);
  log.Section("<P>Thread 172032");
  log.Section("<P>Wczytaj_Grupy");
  log.Section("</P>Wczytaj_Grupy 15ms");
  log.Section("<P>PobierzLstInw");
  log.Detail("Count of IndeksOfLst: 0");
  log.Section("<P>Pobierz Dane New: Akcje NewZIP : -1");
  log.Section("<P>GetZIPIdx");
  // An opening line is written at the current depth and then raises it; a closing line lowers it
  // first, so both stand in the same column. Wczytaj_Grupy opens and closes at two tabs, and
  // PobierzLstInw then takes the same two. Four sections are still open at the end.
  const std::string prefix = "2019-12-31 10:11:12 ";
  EXPECT_EQ(Content(), prefix + "\t<P>Thread 172032\r\n" + prefix + "\t\t<P>Wczytaj_Grupy\r\n" + prefix +
                           "\t\t</P>Wczytaj_Grupy 15ms\r\n" + prefix + "\t\t<P>PobierzLstInw\r\n" + prefix +
                           "\t\t\tCount of IndeksOfLst: 0\r\n" + prefix +
                           "\t\t\t<P>Pobierz Dane New: Akcje NewZIP : -1\r\n" + prefix +
                           "\t\t\t\t<P>GetZIPIdx\r\n");
}

TEST_F(RunLogFile, SwitchesOffWriteOnlyAlwaysFailures) {
  RunLog log = Make(false, false);
  log.Section("<P>Thread 172032");
  log.Detail("Count of IndeksOfLst: 0");
  log.Failure(1201, "registry", /*onlyDetailed=*/true);
  log.Failure(2293, "boom");
  EXPECT_EQ(Content(), "2019-12-31 10:11:12 \tEXCEPT Line 2293: boom\r\n");
  // A section line that is switched off must not count either, or the failure above would be
  // indented by two tabs instead of one.
  EXPECT_EQ(RunLog::SectionDepth(), 0);
}

TEST_F(RunLogFile, SectionLogAloneWritesSectionsButNotDetails) {
  RunLog log = Make(false, true);
  log.Section("<P>GetZIPIdx");
  log.Detail("hidden");
  // Failures do not depend on the section switch. The line number is padded to four digits, 12 to
  // 0012, and the line is indented like others inside the section.
  log.Failure(12, "x");
  log.Section("</P>GetZIPIdx 3ms");
  EXPECT_EQ(Content(),
            "2019-12-31 10:11:12 \t<P>GetZIPIdx\r\n2019-12-31 10:11:12 \t\tEXCEPT Line 0012: x\r\n"
            "2019-12-31 10:11:12 \t</P>GetZIPIdx 3ms\r\n");
}

TEST_F(RunLogFile, DepthNeverDropsBelowZero) {
  RunLog log = Make(true, true);
  log.WriteLogLine("</P>stray");
  // Had the stray closing line taken the depth to -1, this line would lose its tab; it keeps the
  // one tab of depth 0.
  log.WriteLogLine("next");
  EXPECT_EQ(Content(), "2019-12-31 10:11:12 \t</P>stray\r\n2019-12-31 10:11:12 \tnext\r\n");
}

TEST_F(RunLogFile, PolishTextIsWrittenInTheAnsiCodePage) {
  RunLog log = Make(true, true);
  log.WriteLogLine("Nie pobrałem danych");
  EXPECT_EQ(Content(),
            "2019-12-31 10:11:12 \tNie pobra\xB3"
            "em danych\r\n");
}

// Each line is in the file when its call returns, and no handle outlives its
// line: a file removed between two lines is created again by the second.
TEST_F(RunLogFile, EachLineIsWrittenAndClosedBeforeTheCallReturns) {
  RunLog log = Make(true, true);
  log.WriteLogLine("a");
  EXPECT_EQ(Content(), "2019-12-31 10:11:12 \ta\r\n");
  log.WriteLogLine("b");
  EXPECT_EQ(Content(), "2019-12-31 10:11:12 \ta\r\n2019-12-31 10:11:12 \tb\r\n");
  std::filesystem::remove(dir_ / "Install.xml");
  log.WriteLogLine("c");
  EXPECT_EQ(Content(), "2019-12-31 10:11:12 \tc\r\n");
}

TEST_F(RunLogFile, MissingFolderLosesLinesSilently) {
  RunLogOptions o;
  // The log does not create missing folders: the write fails without an exception and leaves no
  // file behind.
  o.hostFile = dir_ / "no" / "such" / "Install.xml";
  RunLog log(o);
  log.WriteLogLine("lost");
  EXPECT_FALSE(std::filesystem::exists(o.hostFile));
}

// The date part brings dashes whatever the time format is, so stripping applies to the whole name.
// Other characters stay: H.mm.ss gives 9.08.07 before and after, with its dots and without a
// leading zero.
TEST(RunLogName, HasNoColonsOrDashesOnceTaken) {
  const LocalTime t{2020, 3, 4, 9, 8, 7};
  struct Case {
    const char* format;
    const char* handed;
    const char* taken;
  } cases[] = {
      {"HH:mm:ss", "\\Log\\Install_2020-03-04_09:08:07.xml", "\\Log\\Install_20200304_090807.xml"},
      {"HH-mm-ss", "\\Log\\Install_2020-03-04_09-08-07.xml", "\\Log\\Install_20200304_090807.xml"},
      {"H.mm.ss", "\\Log\\Install_2020-03-04_9.08.07.xml", "\\Log\\Install_20200304_9.08.07.xml"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstallRunLogName(t, c.format), c.handed);
    EXPECT_EQ(StripColonsAndDashes(InstallRunLogName(t, c.format)), c.taken);
  }
}

}  // namespace
}  // namespace vq
