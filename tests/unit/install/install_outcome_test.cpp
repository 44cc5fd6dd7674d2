// How the run ends, as the wizard itself records it, for the endings that
// need no service: start-up modes and refusals, the account page's checks,
// "Cancel", and a second installer on the machine.
#include "install/install_outcome.h"

#include "install/controls.h"
#include "platform/machine.h"
#include "wizard_fixture.h"

namespace vq::test {
namespace {

using WizardOutcome = WizardFixture;

const char* kApp = "SOFTWARE\\Ostrel\\vantiqo\\";

// The sandbox machine and the view outlive each case while Make builds a new wizard, so a round
// writes its own registry values first, and w is good only until the next round. Version 74 lets
// the wizard run and 75 ends it as NewerRelease, but the UNINSTALL and SERVICE modes keep their
// own outcome even at 75, while /Repair is still checked.
TEST_F(WizardOutcome, StartUpEndsWithTheOutcomeOfItsModeOrCheck) {
  struct Case {
    std::vector<std::string> args;
    const char* wersja;
    bool uninstallYes;
    InstallOutcome outcome;
  } cases[] = {
      {{}, "", false, InstallOutcome::Running},
      {{}, "74", false, InstallOutcome::Running},
      {{}, "75", false, InstallOutcome::NewerRelease},
      {{"UNINSTALL"}, "", false, InstallOutcome::UninstallFinished},
      {{"UNINSTALL"}, "", true, InstallOutcome::UninstallFinished},
      {{"UNINSTALL"}, "75", false, InstallOutcome::UninstallFinished},  // the mode comes before the check
      {{"SERVICE"}, "", false, InstallOutcome::ServiceStarted},
      {{"SERVICE"}, "75", false, InstallOutcome::ServiceStarted},
      {{"/Repair"}, "75", false, InstallOutcome::NewerRelease},
  };
  for (const auto& c : cases) {
    machine_->WriteString(RegRoot::LocalMachine, kApp, "Wersja", c.wersja);
    machine_->WriteString(RegRoot::LocalMachine, kApp, "Katalog", "C:\\Program Files\\Ostrel\\vantiqo\\");
    view_.board.Always("uninstall", c.uninstallYes ? DialogAnswer::Yes() : DialogAnswer::No());
    Wizard& w = Make(c.args);
    const StartOutcome start = w.FormCreate();
    const std::string label = (c.args.empty() ? "-" : c.args[0]) + " " + c.wersja;
    EXPECT_EQ(w.Outcome(), c.outcome) << label;
    // Running is the one outcome that goes with a start that has not ended, so the two results
    // must agree in both directions.
    EXPECT_EQ(start == StartOutcome::Ended, c.outcome != InstallOutcome::Running) << label;
  }
}

// One wizard takes all four steps, so their order matters: the last step reads Running only if the
// LicenceNotAccepted left by the step before it was cleared.
TEST_F(WizardOutcome, TheAccountPageRefusesWithItsOwnOutcomeAndATryAgainClearsIt) {
  Wizard& w = Make();
  w.FormCreate();
  w.CheckToggled(ctl::cbAdv, true);  // stays on the folder page: no service needed
  struct Step {
    const char* mail;
    const char* retype;
    bool licence;
    InstallOutcome outcome;
  } steps[] = {
      {"jan@example", "jan@example", true, InstallOutcome::InputCheckFailed},
      {"jan@example.com", "jan@example.pl", true, InstallOutcome::InputCheckFailed},
      {"jan@example.com", "jan@example.com", false, InstallOutcome::LicenceNotAccepted},
      {"jan@example.com", "jan@example.com", true, InstallOutcome::Running},
  };
  for (const auto& s : steps) {
    TypeEmail(s.mail, s.retype);
    view_.board.Always(dialog::kLicence, s.licence ? DialogAnswer::Yes() : DialogAnswer::No());
    w.InstallButonClick();
    EXPECT_EQ(w.Outcome(), s.outcome) << s.mail << " " << s.retype << " " << s.licence;
  }
  // A visible Dalej1 shows that the accepted step moved on to the folder page.
  EXPECT_TRUE(w.Control(ctl::Dalej1).visible);
  EXPECT_FALSE(w.Closed());
}

TEST_F(WizardOutcome, CancelStopsTheRun) {
  Wizard& w = Make();
  w.FormCreate();
  w.ExitButtonClick();
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(w.Outcome(), InstallOutcome::Stopped);
}

// The second machine object is built on the same sandbox folder, root_, so it meets the claim that
// the first wizard still holds. It has a view of its own, which keeps its messages apart from
// those of the first wizard, and the refusal must show exactly one.
TEST_F(WizardOutcome, ASecondInstallerOnTheMachineEndsAsAnotherInstallation) {
  Wizard& first = Make();
  ASSERT_TRUE(first.ClaimInstance());
  EXPECT_EQ(first.Outcome(), InstallOutcome::Running);
  SandboxMachine otherProcess(root_);
  RecordingView otherView;
  Wizard second(otherProcess, Settings::Defaults(), otherView, {});
  EXPECT_FALSE(second.ClaimInstance());
  EXPECT_EQ(second.Outcome(), InstallOutcome::AnotherInstallation);
  EXPECT_EQ(otherView.messageIds, std::vector<std::string>{"another-installation"});
}

}  // namespace
}  // namespace vq::test
