/*
 * Input goes from the driver into ControllerEvents and on to the Wizard, which changes the view;
 * the checks then read the controls back through the same driver and sometimes compare them with
 * the controller's own state. The fixture builds environment, window, wizard and events in that
 * order, because each later one leans on earlier ones, and takes them down in reverse. Dialog
 * answers and service faults have to be set before the click that meets them, since most steps are
 * checked as soon as the click returns. The download runs beside the window, so its results are
 * awaited with RunUntil, which also keeps the window's events moving.
 */
#pragma once
// The wizard's interactive flows, written once for every window: a file that
// defines `FlowDrivers` (a ::testing::Types list of WindowDriver classes)
// includes this table. Each flow runs the real controller on a fresh machine
// against the stand-in service (flow_environment.h, one per system), and answers modal windows from
// the window's dialog-answer board once they stand open.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/user_interface.h"
#include "flow_environment.h"
#include "install/controls.h"
#include "install/dialog_answers.h"
#include "install/wizard.h"
#include "window_driver.h"
#include "wizard/controller_events.h"

namespace vq::test {

// GoogleTest makes a new fixture object for each test and each driver type, so the seen dialogs
// and the licence flag start empty. The base depends on the template parameter, which is why the
// test bodies reach members through `this->`.
template <typename Driver>
class WindowFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The closing flag lives outside the fixture, so one left raised by an earlier flow would
    // otherwise reach this one.
    SetProgramClosing(false);
    env_ = std::make_unique<FlowEnvironment>();
    // Written before Start(), because the wizard takes its first currency and region from it: the
    // euro gives currency 0 and region 1, "$" gives 1 and 0.
    SetCurrencySymbol("\xE2\x82\xAC");  // euro
    // The licence state is read at the moment the dialog opens, before the board's answer can
    // change it. The lambda looks up window_ when it is called, so it keeps working after Start()
    // has replaced the window.
    answers_.onShown = [this](std::string_view id) {
      seen_.emplace_back(id);
      if (id == dialog::kLicence) licenceShowedYes_ = window_->LicenceShowsYes();
    };
    AcceptLicence(true);
    AnswerQuestions(false);
    Start();
  }

  void TearDown() override {
    // Raised before the wait so that a downloader still at work gives up; otherwise the wait could
    // last as long as the download.
    SetProgramClosing(true);
    if (wizard_) wizard_->WaitForDownloader();
    // The events refer to the wizard, and the wizard to the window's view and the environment's
    // machine, so the user of an object goes before the object itself.
    events_.reset();
    wizard_.reset();
    window_.reset();
    // Programs the flow started are ended while the machine that knows them still exists.
    env_->EndAllProcesses();
    env_.reset();
    SetProgramClosing(false);
  }

  // A running wizard does not pick this up; it counts from the next Start(). A failed assertion
  // here leaves only this helper, not the test that called it.
  void SetCurrencySymbol(const char* symbol) {
    ASSERT_TRUE(env_->machine().WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCurrency",
                                            symbol));
  }
  // The licence is left with "Yes" + "Next >>>", or with "Cancel".
  void AcceptLicence(bool yes) { answers_.Always(dialog::kLicence, DialogAnswer::WhenShown(yes)); }
  // Messages are closed; questions get "Yes" or "No".
  void AnswerQuestions(bool yes) { answers_.Otherwise(DialogAnswer::WhenShown(yes)); }

  // Can be called again within a test to restart the wizard on the same machine, as the dollar
  // flow does. Old objects are dropped first, users before used.
  void Start() {
    events_.reset();
    wizard_.reset();
    window_.reset();
    auto settings = Settings::FromEnvironment();
    // Whatever host the environment names is replaced by this flow's own service.
    settings.serviceHost = env_->ServiceHost();
    window_ = std::make_unique<Driver>();
    window_->view().SetDialogAnswers(&answers_);
    wizard_ =
        std::make_unique<Wizard>(env_->machine(), settings, window_->view(), std::vector<std::string>{});
    events_ = std::make_unique<gui::ControllerEvents>(*wizard_);
    // The events are connected before the form is created, and the window is shown last, so it
    // appears already filled in. An outcome other than Wizard stops here with no window shown.
    window_->SetEvents(events_.get());
    ASSERT_EQ(gui::RunFormCreate(*wizard_), StartOutcome::Wizard);
    ASSERT_TRUE(window_->Show());
  }

  // The mail address doubles as the password. It is typed into the control, so the controller
  // learns of it as it would from a user.
  void TypeAccount(const char* mail = "jan.kowalski@example.com") {
    window_->Type(ctl::edtMail, mail);
    window_->Type(ctl::edtPassword, mail);
  }

  // The express path: account page straight to the group page.
  void ToGroupPage() {
    TypeAccount();
    window_->Click(ctl::InstallButon);
    // There is no wait here: registration and the group list are done by the time the click
    // returns. A failure ends this helper, but the calling test still goes on.
    ASSERT_TRUE(window_->Shown(ctl::ListaInwestycji));
    ASSERT_TRUE(window_->Shown(ctl::Dalej3));
  }

  // Every control stands where the controller put it.
  void ExpectWindowFollowsTheController() {
    // Hidden controls are compared too, so one parked in the wrong place is caught before a later
    // page shows it. EXPECT rather than ASSERT lists every mismatch in one run.
    for (const auto& design : WizardControls()) {
      const auto& state = wizard_->Control(design.name);
      EXPECT_EQ(window_->Place(design.name), std::make_pair(state.left, state.top)) << design.name;
      EXPECT_EQ(window_->Shown(design.name), state.visible) << design.name;
    }
  }

  // In the group list 0 is an unticked row and 1 a ticked one. A row out of range, negative ones
  // included, throws from at().
  int Picture(const char* list, int row) {
    return window_->Rows(list).at(static_cast<std::size_t>(row)).picture;
  }

  // Only the log is put in lower case, so `program` must be given in lower case. Each occurrence
  // counts, not each line: "Vantiqo.exe\nVANTIQO.EXE" gives 2 for "vantiqo.exe".
  int Launches(const char* program) const {
    std::string log = env_->LaunchLog(), wanted = program;
    std::transform(log.begin(), log.end(), log.begin(), [](unsigned char c) { return std::tolower(c); });
    int count = 0;
    for (auto at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++count;
    return count;
  }

  void DownloadToTheFinishPage(bool startProgram);
  void CancelInASlowDownload(bool closeRequest);

  std::unique_ptr<FlowEnvironment> env_;
  std::unique_ptr<Driver> window_;
  std::unique_ptr<Wizard> wizard_;
  std::unique_ptr<gui::ControllerEvents> events_;
  // The window is given this board's address. TearDown resets window_ by hand, since a member
  // declared later is destroyed earlier and the board would otherwise go first.
  DialogAnswers answers_;
  std::vector<std::string> seen_;  // the modal windows that stood open, in order
  bool licenceShowedYes_ = false;  // "Yes" was chosen when the agreement came up
};

// FlowDrivers is looked up here, so the including file must define it in this namespace before the
// include.
TYPED_TEST_SUITE(WindowFlow, FlowDrivers);

TYPED_TEST(WindowFlow, AccountPageAtStart) {
  auto& w = *this->window_;
  for (const char* name :
       {ctl::lblPP, ctl::Label15, ctl::edtMail, ctl::Label16, ctl::edtPassword, ctl::lblReType, ctl::cbCUR,
        ctl::rgRegion, ctl::cbAdv, ctl::Label1, ctl::ExitButton, ctl::InstallButon}) {
    // At the start nothing has been moved yet, so the places must equal those in the design table.
    const auto* design = FindControlDesign(name);
    EXPECT_TRUE(w.Shown(name)) << name;
    EXPECT_EQ(w.Place(name), std::make_pair(design->left, design->top)) << name;
  }
  // InView compares only a control's top edge with the window's height. A control can therefore
  // carry the visible flag and still be out of view, which is why Shown is not asked here.
  for (const char* name : {ctl::Label24, ctl::KatalogEXE, ctl::Label27, ctl::edtProxy, ctl::lbl1, ctl::cbRun})
    EXPECT_FALSE(w.InView(name)) << name;  // waiting below the visible area
  for (const char* name : {ctl::Dalej1, ctl::Dalej2, ctl::Dalej3, ctl::Dalej4, ctl::wstecz1, ctl::wstecz2,
                           ctl::test, ctl::Button1, ctl::Button3, ctl::edtTel, ctl::edtPass2, ctl::cbCreate,
                           ctl::ListaInwestycji, ctl::Pobieram})
    EXPECT_FALSE(w.Shown(name)) << name;
  EXPECT_EQ(w.Selected(ctl::cbCUR), 0);
  EXPECT_EQ(w.Selected(ctl::rgRegion), 1);
  this->ExpectWindowFollowsTheController();
}

TYPED_TEST(WindowFlow, DollarUserStartsWithUsdAndUsa) {
  // SetUp has already started a wizard with the euro, so the new symbol needs a second Start() to
  // take effect.
  this->SetCurrencySymbol("$");
  this->Start();
  EXPECT_EQ(this->window_->Selected(ctl::cbCUR), 1);
  EXPECT_EQ(this->window_->Selected(ctl::rgRegion), 0);
}

TYPED_TEST(WindowFlow, ExpressPathReachesTheGroupPage) {
  auto& w = *this->window_;
  this->ToGroupPage();
  // The licence alone came up, so no error message was answered unnoticed on the way.
  EXPECT_EQ(this->seen_, (std::vector<std::string>{"licence"}));
  EXPECT_EQ(w.Place(ctl::ListaInwestycji), std::make_pair(95, 71));
  EXPECT_EQ(w.Size(ctl::ListaInwestycji), std::make_pair(506, 147));
  // The region box sits just under the list: the list starts at 71 and is 147 high, so it ends at
  // 218 and the box begins at 219.
  EXPECT_EQ(w.Place(ctl::rgRegion), std::make_pair(95, 219));
  EXPECT_TRUE(w.Shown(ctl::SuggestBtn));
  EXPECT_EQ(w.Place(ctl::SuggestBtn), std::make_pair(445, 220));
  EXPECT_EQ(w.Place(ctl::Dalej3), std::make_pair(526, 271));
  EXPECT_FALSE(w.Shown(ctl::InstallButon));
  EXPECT_FALSE(w.Shown(ctl::edtMail));
  EXPECT_FALSE(w.Rows(ctl::ListaInwestycji).empty());
  this->ExpectWindowFollowsTheController();
}

TYPED_TEST(WindowFlow, AdvancedPathBackAndForthKeepsPlaces) {
  auto& w = *this->window_;
  const std::string defaultFolder = "C:\\Program Files\\Ostrel\\vantiqo\\";
  this->TypeAccount();
  w.Click(ctl::cbAdv);
  w.Click(ctl::InstallButon);
  ASSERT_TRUE(w.Shown(ctl::Dalej1));
  // Kept as the reference for each later return to the folder page.
  const auto folder = w.Place(ctl::KatalogEXE);
  EXPECT_EQ(folder, std::make_pair(142, 182));
  EXPECT_EQ(w.Text(ctl::KatalogEXE), defaultFolder);
  w.Click(ctl::Dalej1);
  EXPECT_EQ(w.Place(ctl::edtProxy), std::make_pair(171, 132));
  EXPECT_FALSE(w.InView(ctl::KatalogEXE));
  // Two rounds, because a shift worked out from the current place instead of the design would add
  // up and show as drift on the second pass.
  for (int round = 0; round < 2; ++round) {
    w.Click(ctl::wstecz2);
    EXPECT_EQ(w.Place(ctl::KatalogEXE), folder);
    EXPECT_FALSE(w.InView(ctl::edtProxy));
    w.Click(ctl::Dalej1);
    EXPECT_EQ(w.Place(ctl::edtProxy), std::make_pair(171, 132));
    EXPECT_EQ(w.Place(ctl::cbProxy), std::make_pair(142, 111));
    this->ExpectWindowFollowsTheController();
  }
  w.Click(ctl::wstecz2);
  w.Click(ctl::wstecz1);
  EXPECT_TRUE(w.Shown(ctl::InstallButon));
  EXPECT_FALSE(w.InView(ctl::KatalogEXE));
  // Again: the agreement comes back with "Yes" chosen, the folder is reset.
  w.view().SetText(ctl::KatalogEXE, "D:\\x\\");
  w.Click(ctl::InstallButon);
  EXPECT_EQ(this->seen_, (std::vector<std::string>{"licence", "licence"}));
  // The flag holds the latest showing, here the second; on a first showing "Yes" is not chosen, as
  // the refusal flow checks.
  EXPECT_TRUE(this->licenceShowedYes_);
  EXPECT_EQ(w.Place(ctl::KatalogEXE), folder);
  EXPECT_EQ(w.Text(ctl::KatalogEXE), defaultFolder);
  this->ExpectWindowFollowsTheController();
}

TYPED_TEST(WindowFlow, RefusedLicenceStaysOnTheAccountPage) {
  auto& w = *this->window_;
  this->TypeAccount();
  // Replaces the answer given in SetUp before the licence opens.
  this->AcceptLicence(false);
  w.Click(ctl::InstallButon);
  ASSERT_EQ(this->seen_.size(), 2u);  // the agreement, then the message that it was refused
  EXPECT_EQ(this->seen_[0], "licence");
  EXPECT_TRUE(w.Shown(ctl::InstallButon));
  EXPECT_TRUE(w.Shown(ctl::edtMail));
  EXPECT_FALSE(w.Shown(ctl::Dalej1));
  EXPECT_FALSE(this->licenceShowedYes_);
}

TYPED_TEST(WindowFlow, DiagnosticKeyIsCtrlAltT) {
  auto& w = *this->window_;
  // Ctrl alone and Alt alone must do nothing; only both together bring up the diagnostic controls.
  w.Key(ctl::edtMail, 'T', true, false);
  w.Key(ctl::edtMail, 'T', false, true);
  EXPECT_FALSE(w.Shown(ctl::test));
  EXPECT_FALSE(w.Shown(ctl::Button1));
  w.Key(ctl::edtMail, 'T', true, true);
  EXPECT_TRUE(w.Shown(ctl::test));
  EXPECT_TRUE(w.Shown(ctl::Button1));
  EXPECT_EQ(w.Text(ctl::test), "install_test.php");
  // "Pokaz log": the update notice first, then the log view with "Zapisz log".
  w.Click(ctl::Button1);
  EXPECT_EQ(this->seen_, (std::vector<std::string>{"update-notice"}));
  EXPECT_TRUE(w.Shown(ctl::Memo4));
  EXPECT_TRUE(w.Shown(ctl::Button3));
  EXPECT_EQ(w.Place(ctl::Memo4), std::make_pair(0, 0));
  EXPECT_EQ(w.Size(ctl::Memo4), std::make_pair(kWindowWidth, kWindowHeight - 65));
}

TYPED_TEST(WindowFlow, TickingGroupsAndRegionChanges) {
  auto& w = *this->window_;
  this->ToGroupPage();
  constexpr int kEurope = 1, kOther = 3;
  // Europe is already selected at the start, so going through "Other" makes both choices real
  // changes, and the row count is taken from a rebuilt list.
  w.ChooseItem(ctl::rgRegion, kOther);
  w.ChooseItem(ctl::rgRegion, kEurope);
  const auto rows = w.Rows(ctl::ListaInwestycji).size();
  ASSERT_GT(rows, 0u);
  // Reads the window afresh at each call, so it can be compared after each step with a list of
  // `rows` equal values.
  auto pictures = [&] {
    std::vector<int> all;
    for (const auto& row : w.Rows(ctl::ListaInwestycji)) all.push_back(row.picture);
    return all;
  };
  EXPECT_EQ(this->Picture(ctl::ListaInwestycji, 0), 0);
  w.ClickRow(ctl::ListaInwestycji, 0);
  EXPECT_EQ(this->Picture(ctl::ListaInwestycji, 0), 1);
  w.ClickRow(ctl::ListaInwestycji, 0);
  EXPECT_EQ(this->Picture(ctl::ListaInwestycji, 0), 0);
  w.ChooseMenuItem(ctl::Zaznaczwszystko1);
  EXPECT_EQ(pictures(), std::vector<int>(rows, 1));
  w.ChooseMenuItem(ctl::Odznaczwszystko1);
  EXPECT_EQ(pictures(), std::vector<int>(rows, 0));
  // One tick is set so that the region change has something to clear.
  w.ClickRow(ctl::ListaInwestycji, 0);
  EXPECT_EQ(this->Picture(ctl::ListaInwestycji, 0), 1);
  // Another region and back: the ticks are gone.
  w.ChooseItem(ctl::rgRegion, kOther);
  EXPECT_EQ(this->wizard_->Form().account.region, kOther);
  EXPECT_GT(w.Rows(ctl::ListaInwestycji).size(), rows);  // "Other" adds the US and India groups
  w.ChooseItem(ctl::rgRegion, kEurope);
  EXPECT_EQ(this->wizard_->Form().account.region, kEurope);
  EXPECT_EQ(pictures(), std::vector<int>(rows, 0));
}

template <typename Driver>
void WindowFlow<Driver>::DownloadToTheFinishPage(bool startProgram) {
  auto& w = *window_;
  ToGroupPage();
  w.ClickRow(ctl::ListaInwestycji, 0);
  // Read while the group page is still up; the caption later finds this group among the download
  // rows.
  const std::string chosen = w.Rows(ctl::ListaInwestycji).at(0).caption;
  w.Click(ctl::Dalej3);
  // A quick download may already have reached the finish page when the click returns, so either
  // page is accepted.
  EXPECT_TRUE(w.Shown(ctl::Pobieram) || w.Shown(ctl::Dalej4));
  // RunUntil keeps handling events while it waits, up to a minute. On a time-out the controller's
  // log is printed, as the window alone would not tell where the download stopped.
  if (!w.RunUntil([&w] { return w.Shown(ctl::Dalej4); }, 60000)) {
    for (const auto& line : wizard_->LogLines()) std::cerr << "log: " << line << "\n";
    FAIL() << "the finish page did not come";
  }
  EXPECT_EQ(w.Place(ctl::Dalej4), std::make_pair(526, 271));
  EXPECT_EQ(w.Place(ctl::lbl1), std::make_pair(102, 98));
  EXPECT_EQ(w.Text(ctl::lbl1), "Installation successful!");
  EXPECT_EQ(w.Place(ctl::cbRun), std::make_pair(108, 242));
  EXPECT_FALSE(w.Shown(ctl::ExitButton));
  EXPECT_FALSE(w.Shown(ctl::Pobieram));
  // The list shows the controller's rows; the chosen group ended with a tick.
  const auto shown = w.Rows(ctl::Pobieram);
  const auto& rows = wizard_->Form().downloads;
  ASSERT_EQ(shown.size(), rows.size());
  bool chosenFinished = false;
  // Rows are matched by index, so the order must agree as well. Sub-item 1 is the third column,
  // because sub-items begin at the second.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].picture, rows[i].picture) << i;
    EXPECT_EQ(shown[i].subItems.at(1), rows[i].subItems.at(1)) << i;
    if (rows[i].caption == chosen)
      chosenFinished = rows[i].picture == 1 && shown[i].subItems.at(1) == "Finished";
  }
  EXPECT_TRUE(chosenFinished);
  ExpectWindowFollowsTheController();
  // The box starts ticked. The click goes to its label, not the box, and must untick it all the
  // same.
  if (!startProgram) w.Click(ctl::lblRun);
  EXPECT_EQ(w.Checked(ctl::cbRun), startProgram);
  // The difference is checked rather than the total, so log entries made before the finish click
  // do not count.
  const int before = Launches("vantiqo.exe");
  w.Click(ctl::Dalej4);
  EXPECT_TRUE(w.Closing());
  EXPECT_EQ(Launches("vantiqo.exe") - before, startProgram ? 1 : 0);
}

TYPED_TEST(WindowFlow, DownloadReachesTheFinishPageAndStartsTheProgram) {
  this->DownloadToTheFinishPage(true);
}
TYPED_TEST(WindowFlow, DownloadReachesTheFinishPageAndStartsNothingUnticked) {
  this->DownloadToTheFinishPage(false);
}

TYPED_TEST(WindowFlow, RefusedRegistrationShowsTheFailurePage) {
  auto& w = *this->window_;
  // Set before the click, because registration happens inside it.
  this->env_->SetFaults("register refuse 1\n");
  this->TypeAccount();
  w.Click(ctl::InstallButon);
  ASSERT_TRUE(w.Shown(ctl::Dalej4));
  EXPECT_EQ(w.Place(ctl::Dalej4), std::make_pair(526, 271));
  EXPECT_EQ(w.Place(ctl::lbl1), std::make_pair(102, 98));
  EXPECT_EQ(w.Text(ctl::lbl1),
            "Installation was unsuccesful\nCheck the Internet connection and system date correctness");
  EXPECT_TRUE(w.TextIsRed(ctl::lbl1));
  for (const char* name : {ctl::lbl2, ctl::lbl3, ctl::lbl4, ctl::Pobieram, ctl::Progress, ctl::Dalej3})
    EXPECT_FALSE(w.Shown(name)) << name;
  // The run box is out of view rather than hidden, so this asks for its place.
  EXPECT_FALSE(w.InView(ctl::cbRun));
  EXPECT_TRUE(w.Shown(ctl::ExitButton));
  w.Click(ctl::Dalej4);
  EXPECT_TRUE(w.Closing());
  EXPECT_EQ(this->Launches("vantiqo.exe"), 0);
}

// A close request from outside (the frame's close button, Alt+F4, logging
// off) ends the run as "Cancel" does. Only guards against a hang.
template <typename Driver>
void WindowFlow<Driver>::CancelInASlowDownload(bool closeRequest) {
  auto& w = *window_;
  // The group page is reached before the delays are set, so that registration is not slowed and
  // only the download hangs.
  ToGroupPage();
  // Slow enough to cancel in the middle; short enough for the service to stop afterwards.
  env_->SetFaults("data delay * 8000\nindex delay * 8000\ndatelist delay * 8000\n");
  w.ClickRow(ctl::ListaInwestycji, 0);
  w.Click(ctl::Dalej3);
  // The downloader runs: its first request hangs in the slow service.
  auto started = [this] {
    const auto& lines = wizard_->LogLines();
    return std::find(lines.begin(), lines.end(), "Thread Start") != lines.end();
  };
  // The log line shows that the thread runs, not that it has asked for anything. The second wait
  // makes sure the cancel lands while a request is open.
  ASSERT_TRUE(w.RunUntil(started, 10000));
  ASSERT_TRUE(w.RunUntil([this] { return env_->RequestsInFlight(); }, 10000));
  if (closeRequest)
    w.RequestClose();
  else
    w.Click(ctl::ExitButton);
  EXPECT_TRUE(w.Closing());
  // Exactly one: a close reported twice would give 2.
  EXPECT_EQ(w.ClosedCount(), 1);
  EXPECT_TRUE(ProgramClosing());
  // The downloader gives up at once (a hang here is the test's time-out);
  // its end never shows the finish page.
  wizard_->WaitForDownloader();
  // The condition never holds and the limit is 0, so this just delivers what the ended downloader
  // left in the queue. Without it a late switch to the finish page would go unseen.
  w.RunUntil([] { return false; }, 0);
  EXPECT_FALSE(w.Shown(ctl::Dalej4));
}

TYPED_TEST(WindowFlow, CancelInASlowDownloadEndsCleanly) { this->CancelInASlowDownload(false); }
TYPED_TEST(WindowFlow, CloseRequestInASlowDownloadEndsCleanly) { this->CancelInASlowDownload(true); }

}  // namespace vq::test
