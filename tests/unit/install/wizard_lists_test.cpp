/*
 * Checks the wizard's download list and its timers on a sandbox machine, both in the form's own
 * rows and in what the recording view was told. A row is appended, started, animated by
 * TimerPobierz ticks and then finished; starting a row makes it the current one, which the ticks
 * act on.
 */
#include "wizard_fixture.h"

namespace vq::test {
namespace {

using WizardLists = WizardFixture;

TEST_F(WizardLists, FindIsCaseBlindButFinishIsCaseExact) {
  Wizard& w = Make();
  w.AppendDownloadRow("Akcje", "Akcje GPW", "waiting...");
  w.AppendDownloadRow("vantiqo.zip", "vantiqo.zip", "waiting...");
  EXPECT_EQ(w.FindDownloadRow("AKCJE"), 0);
  EXPECT_EQ(w.FindDownloadRow("VANTIQO.ZIP"), 1);
  EXPECT_EQ(w.FindDownloadRow("none"), -1);

  w.MarkRowStarted("AKCJE", "Downloading");
  EXPECT_EQ(w.CurrentDownloadRow(), 0);
  EXPECT_EQ(w.Form().downloads[0].subItems[1], "Downloading");
  EXPECT_TRUE(view_.timers["TimerPobierz"]);

  // Starting the row worked with AKCJE, but finishing it needs the exact text: this call returns
  // false and the picture stays 0.
  EXPECT_FALSE(w.MarkRowFinished("AKCJE", true));
  EXPECT_EQ(w.Form().downloads[0].picture, 0);
  EXPECT_TRUE(w.MarkRowFinished("Akcje", false));
  EXPECT_EQ(w.Form().downloads[0].picture, 2);
  EXPECT_EQ(w.Form().downloads[0].subItems[1], "Finished");
  EXPECT_FALSE(view_.timers["TimerPobierz"]);
  EXPECT_EQ(view_.scrolledTo, 0);

  w.MarkRowStarted("missing", "Downloading");
  EXPECT_EQ(w.CurrentDownloadRow(), -1);
  EXPECT_EQ(w.Form().downloads[1].subItems[1], "waiting...");
}

TEST_F(WizardLists, RowAnimationCyclesThroughFramesThreeToTwentyFive) {
  Wizard& w = Make();
  w.OnTimer("TimerPobierz");  // no current row: nothing happens
  w.AppendDownloadRow("a.zip", "a.zip", "waiting...");
  w.MarkRowStarted("a.zip", "Downloading...");
  w.OnTimer("TimerPobierz");
  EXPECT_EQ(w.Form().downloads[0].picture, 3);
  // The first tick gave frame 3, so 22 more reach 3 + 22 = 25, and the next one wraps to 3.
  for (int i = 0; i < 22; ++i) w.OnTimer("TimerPobierz");
  EXPECT_EQ(w.Form().downloads[0].picture, 25);
  w.OnTimer("TimerPobierz");
  EXPECT_EQ(w.Form().downloads[0].picture, 3);
  EXPECT_EQ(view_.lists["Pobieram"][0].picture, 3);
}

TEST_F(WizardLists, HideTimerHidesTheTaskbarButtonOnce) {
  Wizard& w = Make();
  view_.timers["THide"] = true;
  w.OnTimer("THide");
  EXPECT_FALSE(view_.timers["THide"]);
  EXPECT_EQ(view_.taskbarHidden, 1);
}

}  // namespace
}  // namespace vq::test
