// The wizard window wired to its controller, on a fresh sandbox machine and
// the stand-in service: the pages, the dialogs, the downloads and "Cancel".
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/settings.h"
#include "common/user_interface.h"
#include "gui_test_support.h"
#include "install/controls.h"
#include "install/wizard.h"
#include "platform/sandbox/sandbox_machine.h"
#include "standin_fixture.h"
#include "temp_folder.h"
#include "wizard/controller_events.h"
#include "wizard/dialogs.h"
#include "wizard/wizard_window.h"

using vq::gui::WizardWindow;

namespace {

// Answers every modal window as the test says, through the window's
// dialog-answer board once the window is open: the licence agreement with
// "Yes" + "Next >>>" or "Cancel", messages with OK, questions with `yes`.
class ModalScript {
 public:
  // Read while a window is open, so a test sets it before the click that opens the agreement.
  bool acceptLicence = true;
  bool yes = false;
  std::vector<std::string> seen;  // licence showings and message ids, in order
  // Overwritten at each showing, so after two showings it tells of the second.
  bool licenceShowedYes = false;  // "Yes" was chosen when the agreement came up

  // The window keeps a pointer to the board in this object, and the callback keeps references to
  // both, so the script must outlive the window. Attaching again to a new window replaces the
  // callback, which would otherwise still refer to the old one.
  void Attach(WizardWindow& window) {
    answers_.Otherwise(vq::DialogAnswer::WhenShown());
    answers_.onShown = [this, &window](std::string_view id) { Answer(window, id); };
    window.SetDialogAnswers(&answers_);
  }

 private:
  // Runs inside the modal window's own event loop, while the click that opened it has not yet
  // returned. A window that is neither the agreement nor a QMessageBox is only recorded here and
  // left to the board.
  void Answer(WizardWindow& window, std::string_view id) {
    seen.emplace_back(id);
    if (id == vq::dialog::kLicence) {
      vq::gui::LicenceDialog* licence = window.Licence();
      // Read before the click below, which would make it true every time.
      licenceShowedYes = licence->Accept()->isChecked();
      if (acceptLicence) {
        licence->Accept()->click();
        licence->NextButton()->click();
      } else {
        licence->CancelButton()->click();
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // The first button is the fallback, which covers a message with a lone OK. In a question the
      // button labelled "Yes" or "No" replaces it, so with `yes` false the answer is "No".
      QAbstractButton* pick = box->buttons().value(0);
      for (QAbstractButton* b : box->buttons())
        if (b->text() == (yes ? QLatin1String("Yes") : QLatin1String("No"))) pick = b;
      pick->click();
    }
  }

  vq::DialogAnswers answers_;
};

}  // namespace

class FlowTests : public QObject {
  Q_OBJECT

  std::unique_ptr<vq::test::TempFolder> dir_;
  // Keeps its files in a folder under dir_, so it has to go before dir_ does.
  std::unique_ptr<vq::SandboxMachine> machine_;
  std::unique_ptr<vq::standin::StandinFixture> service_;
  std::unique_ptr<WizardWindow> window_;
  std::unique_ptr<vq::Wizard> wizard_;
  std::unique_ptr<vq::gui::ControllerEvents> events_;
  std::unique_ptr<ModalScript> modals_;

  QWidget* W(const char* name) const { return window_->Control(name); }
  QTreeWidget* List(const char* name) const { return qobject_cast<QTreeWidget*>(W(name)); }
  // Tests the control's own hidden flag, not whether it can be seen: a control parked below the
  // window's lower edge still counts as shown. Tests for parked controls therefore compare y()
  // with the window height.
  bool Shown(const char* name) const { return !W(name)->isHidden(); }

  // Can be called again within a test to start the wizard afresh on the same machine and service.
  // The old objects go first, in the order events, wizard, window, because each was built on the
  // next.
  void Start() {
    events_.reset();
    wizard_.reset();
    window_.reset();
    auto settings = vq::Settings::FromEnvironment();
    settings.serviceHost = service_->ServiceHost();
    window_ = std::make_unique<WizardWindow>();
    // Attached before the form is created, so a modal window opened during start-up would be
    // answered too instead of holding the test.
    modals_->Attach(*window_);
    wizard_ = std::make_unique<vq::Wizard>(*machine_, settings, *window_, std::vector<std::string>{});
    events_ = std::make_unique<vq::gui::ControllerEvents>(*wizard_);
    window_->SetEvents(events_.get());
    QCOMPARE(vq::gui::RunFormCreate(*wizard_, *window_), vq::StartOutcome::Wizard);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Types the same text into both boxes through real key events, so the window's key handling runs
  // as it does for a user.
  void TypeAccount(const char* mail = "jan.kowalski@example.com") {
    QTest::keyClicks(W("edtMail"), mail);
    QTest::keyClicks(W("edtPassword"), mail);
  }

  // The express path: account page straight to the group page.
  void ToGroupPage() {
    // The click returns only after its handler has finished, including the agreement that
    // ModalScript answers on the way. The group page can therefore be checked at once, without
    // waiting.
    TypeAccount();
    QTest::mouseClick(W("InstallButon"), Qt::LeftButton);
    QVERIFY(Shown("ListaInwestycji"));
    QVERIFY(Shown("Dalej3"));
  }

  // Reads the whole log afresh on each call. If the file does not exist yet the text is empty, so
  // counting in it gives 0.
  QString LaunchLog() const {
    std::ifstream in(machine_->LaunchLogPath());
    std::stringstream text;
    text << in.rdbuf();
    return QString::fromStdString(text.str());
  }

  // The picture number is stored with column 0 of the row. In the group list 0 is unticked and 1
  // is ticked. The row must exist.
  int Picture(const char* list, int row) const {
    return List(list)->topLevelItem(row)->data(0, Qt::UserRole).toInt();
  }

  // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
  // coordinates, so the click goes there and not to the tree itself.
  void ClickRow(const char* list, int row) {
    QTreeWidget* tree = List(list);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(row)).center());
  }

  // Every control stands where the controller put it.
  void ExpectWidgetsFollowTheController() {
    // Goes through every control of the design list, hidden and parked ones included, so a change
    // the controller made but the window missed shows up on whichever page the test stands.
    for (const auto& design : vq::WizardControls()) {
      const auto& state = wizard_->Control(design.name);
      QCOMPARE(W(design.name)->pos(), QPoint(state.left, state.top));
      QCOMPARE(!W(design.name)->isHidden(), state.visible);
    }
  }

  QPoint PlaceOf(const char* name) const { return W(name)->pos(); }

 private slots:
  // Qt Test runs this before each test function, and again for each data row, so no test sees
  // another's machine, service or recorded dialogs.
  void init() {
    vq::SetProgramClosing(false);
    dir_ = std::make_unique<vq::test::TempFolder>();
    machine_ = std::make_unique<vq::SandboxMachine>(*dir_ / "machine");
    service_ = std::make_unique<vq::standin::StandinFixture>();
    modals_ = std::make_unique<ModalScript>();
    // Written before Start, because the starting currency and region follow from it: the euro sign
    // gives currency 0 and region 1, "$" gives currency 1 and region 0.
    SetCurrencySymbol("\xE2\x82\xAC");  // euro
    Start();
  }

  // Stands among the slots but is not run as a test, since Qt Test calls only slots without
  // parameters.
  void SetCurrencySymbol(const char* symbol) {
    QVERIFY(
        machine_->WriteString(vq::RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", symbol));
  }

  // Also runs after a failed check, when Start may have stopped before making the wizard, hence
  // the test of wizard_.
  void cleanup() {
    // Raised before the wait, so that a download still going can give up instead of being waited
    // out.
    vq::SetProgramClosing(true);
    if (wizard_) wizard_->WaitForDownloader();
    events_.reset();
    wizard_.reset();
    window_.reset();
    modals_.reset();
    // Ended before the machine and its folder are removed, as nothing may still be using them
    // then.
    machine_->EndAllProcesses();
    service_.reset();
    machine_.reset();
    dir_.reset();
    vq::SetProgramClosing(false);
  }

  void accountPageAtStart() {
    // The controls fall into three groups: shown at their design place, shown but parked below the
    // window, and hidden.
    for (const char* name : {"lblPP", "Label15", "edtMail", "Label16", "edtPassword", "lblReType", "cbCUR",
                             "rgRegion", "cbAdv", "Label1", "ExitButton", "InstallButon"}) {
      const auto* design = vq::FindControlDesign(name);
      QVERIFY2(Shown(name), name);
      QCOMPARE(PlaceOf(name), QPoint(design->left, design->top));
    }
    for (const char* name : {"Label24", "KatalogEXE", "Label27", "edtProxy", "lbl1", "cbRun"})
      QVERIFY2(W(name)->y() >= window_->height(), name);  // waiting below the visible area
    for (const char* name : {"Dalej1", "Dalej2", "Dalej3", "Dalej4", "wstecz1", "wstecz2", "test", "Button1",
                             "Button3", "edtTel", "edtPass2", "cbCreate", "ListaInwestycji", "Pobieram"})
      QVERIFY2(!Shown(name), name);
    QCOMPARE(qobject_cast<QComboBox*>(W("cbCUR"))->currentIndex(), 0);
    QVERIFY(W("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion1"))->isChecked());
    ExpectWidgetsFollowTheController();
  }

  void dollarUserStartsWithUsdAndUsa() {
    // The first start already ran with the euro sign, so the new symbol takes effect only through
    // the second Start.
    SetCurrencySymbol("$");
    Start();
    QCOMPARE(qobject_cast<QComboBox*>(W("cbCUR"))->currentIndex(), 1);
    QVERIFY(W("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion0"))->isChecked());
  }

  void expressPathReachesTheGroupPage() {
    ToGroupPage();
    // Comparing the whole list also proves that no message or question came up on the way.
    QCOMPARE(modals_->seen, (std::vector<std::string>{"licence"}));
    QCOMPARE(W("ListaInwestycji")->geometry(), QRect(95, 71, 506, 147));
    // The list covers rows 71 to 217 (71 + 147 = 218), so the region box at 219 stands just clear
    // of it.
    QCOMPARE(PlaceOf("rgRegion"), QPoint(95, 219));
    QVERIFY(Shown("SuggestBtn"));
    QCOMPARE(PlaceOf("SuggestBtn"), QPoint(445, 220));
    QCOMPARE(PlaceOf("Dalej3"), QPoint(526, 271));
    QVERIFY(!Shown("InstallButon"));
    QVERIFY(!Shown("edtMail"));
    QVERIFY(List("ListaInwestycji")->topLevelItemCount() > 0);
    ExpectWidgetsFollowTheController();
  }

  void advancedPathBackAndForthKeepsPlaces() {
    TypeAccount();
    QTest::mouseClick(W("cbAdv"), Qt::LeftButton);
    QTest::mouseClick(W("InstallButon"), Qt::LeftButton);
    QVERIFY(Shown("Dalej1"));
    const QPoint folder = PlaceOf("KatalogEXE");
    QCOMPARE(folder, QPoint(142, 182));
    QCOMPARE(qobject_cast<QLineEdit*>(W("KatalogEXE"))->text(),
             QStringLiteral("C:\\Program Files\\Ostrel\\vantiqo\\"));
    QTest::mouseClick(W("Dalej1"), Qt::LeftButton);
    QCOMPARE(PlaceOf("edtProxy"), QPoint(171, 132));
    QVERIFY(W("KatalogEXE")->y() >= window_->height());
    // Going back and forth more than once would show up a page that moves its controls by a step
    // instead of to a fixed place, since the error grows with each round.
    for (int round = 0; round < 2; ++round) {
      QTest::mouseClick(W("wstecz2"), Qt::LeftButton);
      QCOMPARE(PlaceOf("KatalogEXE"), folder);
      QVERIFY(W("edtProxy")->y() >= window_->height());
      QTest::mouseClick(W("Dalej1"), Qt::LeftButton);
      QCOMPARE(PlaceOf("edtProxy"), QPoint(171, 132));
      QCOMPARE(PlaceOf("cbProxy"), QPoint(142, 111));
      ExpectWidgetsFollowTheController();
    }
    QTest::mouseClick(W("wstecz2"), Qt::LeftButton);
    QTest::mouseClick(W("wstecz1"), Qt::LeftButton);
    QVERIFY(Shown("InstallButon"));
    QVERIFY(W("KatalogEXE")->y() >= window_->height());
    // Again: the agreement comes back with "Yes" chosen, the folder is reset.
    qobject_cast<QLineEdit*>(W("KatalogEXE"))->setText(QStringLiteral("D:\\x\\"));
    QTest::mouseClick(W("InstallButon"), Qt::LeftButton);
    // Both showings are the agreement and nothing else came between them, though the pages were
    // walked several times.
    QCOMPARE(modals_->seen, (std::vector<std::string>{"licence", "licence"}));
    QVERIFY(modals_->licenceShowedYes);
    QCOMPARE(PlaceOf("KatalogEXE"), folder);
    QCOMPARE(qobject_cast<QLineEdit*>(W("KatalogEXE"))->text(),
             QStringLiteral("C:\\Program Files\\Ostrel\\vantiqo\\"));
    ExpectWidgetsFollowTheController();
  }

  void refusedLicenceStaysOnTheAccountPage() {
    TypeAccount();
    // Set before the click, because the agreement opens and is answered while the click is still
    // running.
    modals_->acceptLicence = false;
    QTest::mouseClick(W("InstallButon"), Qt::LeftButton);
    // Refusing brings up a second window after the agreement. Its id is left open here;
    // ModalScript answers it with "No" if it is a question.
    QCOMPARE(modals_->seen.size(), std::size_t{2});
    QCOMPARE(modals_->seen[0], std::string("licence"));
    QVERIFY(Shown("InstallButon"));
    QVERIFY(Shown("edtMail"));
    QVERIFY(!Shown("Dalej1"));
    QVERIFY(!modals_->licenceShowedYes);
  }

  void diagnosticKeyIsCtrlAltT() {
    // Either modifier alone must do nothing; only both together bring up the diagnostic controls.
    QTest::keyClick(W("edtMail"), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(W("edtMail"), Qt::Key_T, Qt::AltModifier);
    QVERIFY(!Shown("test"));
    QVERIFY(!Shown("Button1"));
    QTest::keyClick(W("edtMail"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(Shown("test"));
    QVERIFY(Shown("Button1"));
    QCOMPARE(qobject_cast<QLabel*>(W("test"))->text(), QStringLiteral("install_test.php"));
    // "Pokaz log": the update notice first, then the log view with "Zapisz log".
    QTest::mouseClick(W("Button1"), Qt::LeftButton);
    QVERIFY(Shown("Memo4"));
    QVERIFY(Shown("Button3"));
    // The log view fills the window's width and leaves the lowest 65 pixels free.
    QCOMPARE(W("Memo4")->geometry(), QRect(0, 0, vq::kWindowWidth, vq::kWindowHeight - 65));
  }

  void tickingGroupsAndRegionChanges() {
    ToGroupPage();
    QTreeWidget* groups = List("ListaInwestycji");
    auto* other = W("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion3"));
    auto* europe = W("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion1"));
    // Clicks near the left edge, on the round mark, because a radio button reacts only over its
    // mark and text, and the centre of a wide one may lie outside both.
    auto clickRegion = [](QRadioButton* radio) {
      QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    };
    // Europe is reached by way of another region before the rows are counted, the same route as at
    // the end of the test, so the two counts can be compared.
    clickRegion(other);
    clickRegion(europe);
    const int rows = groups->topLevelItemCount();
    QVERIFY(rows > 0);
    QCOMPARE(Picture("ListaInwestycji", 0), 0);
    ClickRow("ListaInwestycji", 0);
    QCOMPARE(Picture("ListaInwestycji", 0), 1);
    ClickRow("ListaInwestycji", 0);
    QCOMPARE(Picture("ListaInwestycji", 0), 0);
    window_->GroupMenu()->actions().at(0)->trigger();  // "Select all"
    for (int i = 0; i < rows; ++i) QCOMPARE(Picture("ListaInwestycji", i), 1);
    window_->GroupMenu()->actions().at(1)->trigger();  // "Deselect all"
    for (int i = 0; i < rows; ++i) QCOMPARE(Picture("ListaInwestycji", i), 0);
    ClickRow("ListaInwestycji", 0);
    // This tick is what the last loop must find gone; without it the list would be unticked
    // anyway.
    QCOMPARE(Picture("ListaInwestycji", 0), 1);
    // Another region and back: the ticks are gone.
    clickRegion(other);
    QCOMPARE(wizard_->Form().account.region, 3);
    QVERIFY(groups->topLevelItemCount() > rows);  // "Other" adds the US and India groups
    clickRegion(europe);
    QCOMPARE(wizard_->Form().account.region, 1);
    QCOMPARE(groups->topLevelItemCount(), rows);
    for (int i = 0; i < rows; ++i) QCOMPARE(Picture("ListaInwestycji", i), 0);
  }

  void downloadReachesTheFinishPage_data() {
    QTest::addColumn<bool>("startProgram");
    QTest::newRow("start ticked") << true;
    QTest::newRow("start unticked") << false;
  }
  void downloadReachesTheFinishPage() {
    QFETCH(bool, startProgram);
    ToGroupPage();
    ClickRow("ListaInwestycji", 0);
    // The row's name, kept now to find the same group among the download rows by its caption
    // later.
    const QString chosen = List("ListaInwestycji")->topLevelItem(0)->data(0, Qt::UserRole + 1).toString();
    QTest::mouseClick(W("Dalej3"), Qt::LeftButton);
    // Either page will do, since a quick download may already be over when the click returns.
    QVERIFY(Shown("Pobieram") || Shown("Dalej4"));
    if (!QTest::qWaitFor([this] { return Shown("Dalej4"); }, 60000)) {
      for (const auto& line : wizard_->LogLines()) qInfo("log: %s", line.c_str());
      QFAIL("the finish page did not come");
    }
    QCOMPARE(PlaceOf("Dalej4"), QPoint(526, 271));
    QCOMPARE(PlaceOf("lbl1"), QPoint(102, 98));
    QCOMPARE(qobject_cast<QLabel*>(W("lbl1"))->text(), QStringLiteral("Installation successful!"));
    QCOMPARE(PlaceOf("cbRun"), QPoint(108, 242));
    QVERIFY(!Shown("ExitButton"));
    QVERIFY(!Shown("Pobieram"));
    // The list shows the controller's rows; the chosen group ended with a tick.
    QTreeWidget* downloads = List("Pobieram");
    const auto& rows = wizard_->Form().downloads;
    QCOMPARE(downloads->topLevelItemCount(), static_cast<int>(rows.size()));
    // Starts false, so the test also fails if the chosen group is missing from the download list.
    bool chosenFinished = false;
    for (int i = 0; i < downloads->topLevelItemCount(); ++i) {
      QCOMPARE(Picture("Pobieram", i), rows[i].picture);
      // Column 0 is the caption, so sub-item 0 is column 1 and sub-item 1 is column 2.
      QCOMPARE(downloads->topLevelItem(i)->text(2).toStdString(), rows[i].subItems.at(1));
      if (QString::fromStdString(rows[i].caption) == chosen)
        chosenFinished =
            rows[i].picture == 1 && downloads->topLevelItem(i)->text(2) == QLatin1String("Finished");
    }
    QVERIFY(chosenFinished);
    ExpectWidgetsFollowTheController();
    // The box starts ticked. Clicking its label, not the box, must untick it as well.
    if (!startProgram) QTest::mouseClick(W("lblRun"), Qt::LeftButton);
    QCOMPARE(qobject_cast<QCheckBox*>(W("cbRun"))->isChecked(), startProgram);
    // Counted before and after the click, so that mentions of the program already in the log do
    // not matter: the difference is 1 when ticked and 0 when not.
    const int before = LaunchLog().count(QStringLiteral("vantiqo.exe"), Qt::CaseInsensitive);
    QTest::mouseClick(W("Dalej4"), Qt::LeftButton);
    QVERIFY(window_->Closing());
    const int after = LaunchLog().count(QStringLiteral("vantiqo.exe"), Qt::CaseInsensitive);
    QCOMPARE(after - before, startProgram ? 1 : 0);
  }

  void refusedRegistrationShowsTheFailurePage() {
    // Set before the account page is left, because the refusal takes effect inside that click and
    // the group page never comes.
    service_->SetFaults("register refuse 1\n");
    ToGroupPage_NoCheck();
    QVERIFY(Shown("Dalej4"));
    QCOMPARE(PlaceOf("Dalej4"), QPoint(526, 271));
    QCOMPARE(PlaceOf("lbl1"), QPoint(102, 98));
    QCOMPARE(qobject_cast<QLabel*>(W("lbl1"))->text(),
             QStringLiteral(
                 "Installation was unsuccesful\nCheck the Internet connection and system date correctness"));
    QCOMPARE(W("lbl1")->palette().color(QPalette::WindowText), QColor(Qt::red));
    for (const char* name : {"lbl2", "lbl3", "lbl4", "Pobieram", "Progress", "Dalej3"})
      QVERIFY2(!Shown(name), name);
    // The start box is still parked below the window, so starting the program is not on offer, and
    // the log must stay without it.
    QVERIFY(W("cbRun")->y() >= window_->height());
    QVERIFY(Shown("ExitButton"));
    QTest::mouseClick(W("Dalej4"), Qt::LeftButton);
    QVERIFY(window_->Closing());
    QVERIFY(!LaunchLog().contains(QStringLiteral("vantiqo.exe"), Qt::CaseInsensitive));
  }

  // A close request from outside (the window manager's close button, Alt+F4,
  // logging off) ends the run as "Cancel" does.
  void cancelInASlowDownloadEndsCleanly_data() {
    QTest::addColumn<bool>("closeRequest");
    QTest::newRow("Cancel") << false;
    QTest::newRow("closeRequest") << true;
  }

  void cancelInASlowDownloadEndsCleanly() {
    QFETCH(bool, closeRequest);
    ToGroupPage();
    // Slow enough to cancel in the middle; short enough for the service to stop afterwards.
    service_->SetFaults("data delay * 8000\nindex delay * 8000\ndatelist delay * 8000\n");
    int closed = 0;
    connect(window_.get(), &WizardWindow::Closed, this, [&closed] { ++closed; });
    ClickRow("ListaInwestycji", 0);
    QTest::mouseClick(W("Dalej3"), Qt::LeftButton);
    // The downloader runs: its first request hangs in the slow service.
    auto started = [this] {
      // The log line shows that the download thread runs, and the request in flight that it is
      // waiting for the service. Both are needed for the cancel to land in the middle of a
      // request.
      const auto& lines = wizard_->LogLines();
      return std::find(lines.begin(), lines.end(), "Thread Start") != lines.end();
    };
    QTRY_VERIFY_WITH_TIMEOUT(started(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(service_->server().RequestsInFlight() > 0, 10000);
    if (closeRequest)
      window_->windowHandle()->close();  // as the platform delivers it
    else
      QTest::mouseClick(W("ExitButton"), Qt::LeftButton);
    QVERIFY(window_->Closing());
    // Counted, not just noticed, so that closing twice would fail too.
    QCOMPARE(closed, 1);
    QVERIFY(vq::ProgramClosing());
    // The downloader gives up at once (a hang here is the test's time-out);
    // its end never shows the finish page.
    wizard_->WaitForDownloader();
    // Delivers what the ending downloader may have queued for the window. Without it the check
    // below could pass before a finish page had its chance to appear.
    QCoreApplication::processEvents();
    QVERIFY(!Shown("Dalej4"));
  }

 private:
  // For runs that do not end on the group page, where the checks in ToGroupPage would fail.
  void ToGroupPage_NoCheck() {
    TypeAccount();
    QTest::mouseClick(W("InstallButon"), Qt::LeftButton);
  }
};

QTEST_MAIN(FlowTests)
#include "flow_tests.moc"
