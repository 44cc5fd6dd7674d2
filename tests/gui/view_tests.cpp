// The wizard window as a WizardView, driven directly (no controller).
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "common/user_interface.h"
#include "gui_test_support.h"
#include "install/controls.h"
#include "wizard/qt/design_fonts.h"
#include "wizard/qt/dialogs.h"
#include "wizard/qt/gradient.h"
#include "wizard/qt/pictures.h"
#include "wizard/qt/resource_file.h"
#include "wizard/qt/wizard_window.h"

using vq::gui::WizardWindow;
using vq::gui::test::ModalAnswers;
using vq::gui::test::RecordingEvents;

// Drives a WizardWindow through its view operations and simulated input, with a RecordingEvents
// object standing in for the controller. QtTest runs each private slot as a test, with init()
// before and cleanup() after it, so a test starts with a fresh window and empty records. Slots
// ending in _data supply the rows for the test of the same name. Output is checked on the Qt
// widgets themselves, input on what events_ recorded. Dialogs block their caller, so a test hands
// its reply to modals_ before opening one.
class ViewTests : public QObject {
  Q_OBJECT

  std::unique_ptr<WizardWindow> window_;
  // Holds the replies to modal dialogs. Next() takes a dialog's id and a function that is run with
  // the dialog while it is open; that function has to end the dialog, or the call that opened it
  // does not return.
  std::unique_ptr<ModalAnswers> modals_;
  // The window keeps a pointer to this object, so it must stay at the same address and outlive the
  // window. That is why init() assigns to it rather than replacing it.
  RecordingEvents events_;

 private slots:
  void init() {
    // The closing flag belongs to the whole program, not to a window. Left set by an earlier test,
    // it would make hand-offs to the UI thread give up at once.
    vq::SetProgramClosing(false);
    events_ = RecordingEvents();
    window_ = std::make_unique<WizardWindow>();
    modals_ = std::make_unique<ModalAnswers>(*window_);
    window_->SetEvents(&events_);
  }
  void cleanup() {
    // The window goes first, while the event recorder it points to is still alive.
    window_.reset();
    modals_.reset();
    vq::SetProgramClosing(false);
  }

  void windowHasCaptionFrameAndSize() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Setup"));
    QCOMPARE(window_->objectName(), QStringLiteral("TForm1"));
    const Qt::WindowFlags flags = window_->windowFlags();
    // Qt::Tool shares bits with Window, Dialog and Popup, so testing it as a single flag would
    // also accept those. Masking out the hints and comparing the whole type is exact.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    // CustomizeWindowHint turns off the default decorations, so a title bar without these buttons
    // needs each of the four hints to be absent.
    for (auto hint : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                      Qt::WindowMaximizeButtonHint})
      QVERIFY(!(flags & hint));
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Outer size 611 x 325 with a tool-window frame; a thinner frame (offscreen)
    // leaves the client area as it is inside one.
    if (window_->frameGeometry().size() != QSize(611, 325)) QCOMPARE(window_->size(), QSize(605, 297));
    // Holds for either frame: 611 x 325 outside is 6 x 28 more than the 605 x 297 client area, and
    // a thicker frame may only make the client area smaller.
    QVERIFY(window_->width() <= 605 && window_->height() <= 297);
    // Nothing of the pages waiting below is in view.
    for (const auto& design : vq::WizardControls()) {
      // A control placed more than 25 pixels below kNextTop belongs to a waiting page, and its top
      // edge must lie at or below the bottom of the client area.
      if (design.top > vq::kNextTop + 25) QVERIFY2(design.top >= window_->height(), design.name);
    }
  }

  // Every picture of the table decodes, at the size the design gives it.
  void everyPictureOfTheTableDecodes() {
    // The table also names files that are not pictures; these are passed over. The length test
    // comes first because size() is unsigned and size() - 4 would wrap round for a shorter name.
    for (const auto& file : vq::gui::WizardResourceFiles()) {
      if (file.size() > 4 && file.substr(file.size() - 4) == ".png")
        QVERIFY2(!vq::gui::Picture(file.c_str()).isNull(), file.c_str());
    }
    QCOMPARE(vq::gui::Picture("banner.png").size(), QSize(506, 67));
    QVERIFY(vq::gui::LicenceHtml().contains(QStringLiteral("LICENCE AGREEMENT")));
  }

  // Walks the same design table the window is meant to follow, so a control added to the table is
  // checked here without a change to the test. It looks at a window that has not been shown and on
  // which no view operation has run.
  void everyControlStandsAtItsDesignPlace() {
    for (const auto& design : vq::WizardControls()) {
      QWidget* w = window_->Control(design.name);
      QVERIFY2(w, design.name);
      QCOMPARE(w->objectName(), QString::fromLatin1(design.name));
      QCOMPARE(w->parentWidget(), window_.get());
      QCOMPARE(w->pos(), QPoint(design.left, design.top));
      // A width or height of 0 in the table means the design sets none, so the widget's own size
      // is accepted.
      if (design.width > 0) QCOMPARE(w->width(), design.width);
      if (design.height > 0) QCOMPARE(w->height(), design.height);
      // isHidden() reads the widget's own setting. isVisible() would be false for all of them
      // here, because their parent window has not been shown.
      QCOMPARE(!w->isHidden(), design.visible);
      QCOMPARE(w->isEnabled(), design.enabled);
      QCOMPARE(w->toolTip(), QString::fromUtf8(design.tooltip));
      if (auto* box = qobject_cast<QCheckBox*>(w)) QCOMPARE(box->isChecked(), design.checked);
      // Text is compared only for rows of kind Label; a QLabel that serves another kind of control
      // is left out.
      if (auto* label = qobject_cast<QLabel*>(w); label && design.kind == vq::ControlKind::Label)
        QCOMPARE(label->text(), QString::fromUtf8(design.text));
      if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), QString::fromUtf8(design.text));
    }
  }

  void currencyRegionAndListsHaveTheirItems() {
    auto* currency = window_->findChild<QComboBox*>(QStringLiteral("cbCUR"));
    QCOMPARE(currency->count(), 39);
    QCOMPARE(currency->itemText(0), QStringLiteral("EUR"));
    QCOMPARE(currency->itemText(1), QStringLiteral("USD"));
    // USD stands in the list twice, at 1 and at 36, so an item has to be chosen by its index and
    // not looked up by its text.
    QCOMPARE(currency->itemText(36), QStringLiteral("USD"));
    QCOMPARE(currency->itemText(38), QStringLiteral("ZAR"));
    auto* region = window_->findChild<QGroupBox*>(QStringLiteral("rgRegion"));
    QCOMPARE(region->title(), QStringLiteral("Select your region"));
    // findChildren() gives the radio buttons in the order they were added to the box, so position
    // 2 is the third region.
    const auto radios = region->findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 4);
    QCOMPARE(radios[2]->text(), QStringLiteral("India"));

    auto* groups = window_->findChild<QTreeWidget*>(QStringLiteral("ListaInwestycji"));
    // Column 0 is a narrow one for the row's icon, and the texts start at column 1. The download
    // list below is built the same way with one more column.
    QCOMPARE(groups->columnCount(), 2);
    QCOMPARE(groups->columnWidth(0), 22);
    QCOMPARE(groups->headerItem()->text(1), QStringLiteral("Select groups to download / update"));
    QCOMPARE(groups->columnWidth(1), 309);
    QCOMPARE(groups->selectionBehavior(), QAbstractItemView::SelectRows);
    auto* downloads = window_->findChild<QTreeWidget*>(QStringLiteral("Pobieram"));
    QCOMPARE(downloads->columnCount(), 3);
    QCOMPARE(downloads->columnWidth(0), 20);
    QCOMPARE(downloads->headerItem()->text(1), QStringLiteral("Name"));
    QCOMPARE(downloads->columnWidth(1), 150);
    QCOMPARE(downloads->headerItem()->text(2), QStringLiteral("Status"));
    QCOMPARE(downloads->columnWidth(2), 100);
    // Read through the property system, which needs no cast to the concrete widget class.
    QCOMPARE(window_->Control("edtPass2")->property("echoMode").toInt(), int(QLineEdit::Password));
  }

  void viewOperationsChangeTheNamedWidget() {
    window_->PlaceAt("Label19", 126, 162);
    QCOMPARE(window_->Control("Label19")->pos(), QPoint(126, 162));
    // With two numbers PlaceAt only moves a control; with four it sets the size as well.
    window_->PlaceAt("ListaInwestycji", 95, 71, 506, 147);
    QCOMPARE(window_->Control("ListaInwestycji")->geometry(), QRect(95, 71, 506, 147));
    window_->SetVisible("edtMail", false);
    QVERIFY(window_->Control("edtMail")->isHidden());
    window_->SetEnabled("InstallButon", false);
    QVERIFY(!window_->Control("InstallButon")->isEnabled());
    window_->SetText("lbl1", "Installation was unsuccesful\nCheck");
    QCOMPARE(qobject_cast<QLabel*>(window_->Control("lbl1"))->text(),
             QStringLiteral("Installation was unsuccesful\nCheck"));
    window_->SetTextColour("lbl1", vq::Colour::Red);
    QCOMPARE(window_->Control("lbl1")->palette().color(QPalette::WindowText), QColor(Qt::red));
    window_->SetText("KatalogEXE", "C:\\Program Files\\Ostrel\\vantiqo\\");
    QCOMPARE(qobject_cast<QLineEdit*>(window_->Control("KatalogEXE"))->text(),
             QStringLiteral("C:\\Program Files\\Ostrel\\vantiqo\\"));
    window_->SelectItem("cbCUR", 1);
    QCOMPARE(qobject_cast<QComboBox*>(window_->Control("cbCUR"))->currentIndex(), 1);
    window_->SelectItem("rgRegion", 0);
    // The buttons of the region box are named after the box plus their index, so item 0 is
    // rgRegion0.
    QVERIFY(window_->Control("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion0"))->isChecked());
    // A text is only a text: an item's name neither selects it nor becomes the box's.
    window_->SetText("rgRegion", "India");
    QCOMPARE(qobject_cast<QGroupBox*>(window_->Control("rgRegion"))->title(), QStringLiteral("India"));
    QVERIFY(window_->Control("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion0"))->isChecked());
    window_->SetBackground("edtProxy", vq::Colour::White);
    // Qt keeps separate colours for disabled widgets. Reading the Disabled group proves the
    // background also reaches an edit that cannot be typed in.
    QCOMPARE(window_->Control("edtProxy")->palette().color(QPalette::Disabled, QPalette::Base),
             QColor(Qt::white));
    // Changes made by the controller are not reported back as the user's.
    window_->SetChecked("cbAdv", true);
    QVERIFY(qobject_cast<QCheckBox*>(window_->Control("cbAdv"))->isChecked());
    // events_ has been recording since init(), so these three checks also cover the earlier calls:
    // SetText on KatalogEXE must not count as an edit, nor SelectItem on rgRegion as a choice of
    // region.
    QVERIFY(events_.toggles.empty());
    QVERIFY(events_.edits.empty());
    QVERIFY(events_.regions.empty());
    // The maximum is set before the value, since 250 has to lie inside the range for the bar to
    // take it.
    window_->SetProgressMax(1000);
    window_->SetProgress(250);
    QCOMPARE(window_->Control("Progress")->property("value").toInt(), 250);
    window_->LogLineAdded("Instalacja Zelvaro PRO");
    // An empty line must still take up a line of its own, which is why the expected text has two
    // line breaks in a row.
    window_->LogLineAdded("");
    window_->LogLineAdded("Tworzenie katalogow");
    QCOMPARE(qobject_cast<QPlainTextEdit*>(window_->Control("Memo4"))->toPlainText(),
             QStringLiteral("Instalacja Zelvaro PRO\n\nTworzenie katalogow"));
  }

  void userInputIsReported() {
    window_->ShowCentred();
    // Simulated clicks and keys are sent to a window that is on screen and laid out, so the tests
    // that send them wait for it to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTest::mouseClick(window_->Control("InstallButon"), Qt::LeftButton);
    QTest::mouseClick(window_->Control("Label1"), Qt::LeftButton);
    QTest::mouseClick(window_->Control("cbAdv"), Qt::LeftButton);
    QTest::keyClicks(window_->Control("edtMail"), "ab");
    auto* regionUsa = window_->Control("rgRegion")->findChild<QRadioButton*>(QStringLiteral("rgRegion0"));
    // A radio button reacts only over its indicator and text. The default click in the centre of a
    // wide button with a short text could miss both, so the click goes 8 pixels from the left, on
    // the indicator.
    QTest::mouseClick(regionUsa, Qt::LeftButton, {}, QPoint(8, regionUsa->height() / 2));
    // Each kind of input has its own record. The check box shows up among the toggles and not
    // among the clicks, and typing gives one edit per character, each with the full text so far.
    QCOMPARE(events_.clicks, (std::vector<std::string>{"InstallButon", "Label1"}));
    QCOMPARE(events_.toggles, (std::vector<std::string>{"cbAdv=1"}));
    QCOMPARE(events_.edits, (std::vector<std::string>{"edtMail=a", "edtMail=ab"}));
    QCOMPARE(events_.regions, (std::vector<int>{0}));
  }

  void diagnosticKeyReachesTheControllerOnce() {
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The same key is sent to an edit, a button and the window itself, with different modifiers,
    // to show that it arrives whichever widget has it.
    QTest::keyClick(window_->Control("edtMail"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(window_->Control("InstallButon"), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
    QString seen;
    // Writes each record as key, ctrl and alt: T is 84, so with both modifiers it reads 8411.
    for (const auto& k : events_.keys) seen += QStringLiteral("%1%2%3 ").arg(k.key).arg(k.ctrl).arg(k.alt);
    // Comparing the whole string also checks the count. A key reported a second time on its way
    // from child to parent would add an entry. A failed QCOMPARE leaves the test, so the three
    // indexes used below are known to exist.
    QCOMPARE(seen, QStringLiteral("8411 8410 8401 "));
    QCOMPARE(events_.keys[0].key, 84);
    QVERIFY(events_.keys[0].ctrl && events_.keys[0].alt);
    QVERIFY(events_.keys[1].ctrl && !events_.keys[1].alt);
    QVERIFY(!events_.keys[2].ctrl && events_.keys[2].alt);
  }

  void keyFiltersDropCharactersAndEnterMovesOn() {
    // Returning false drops the character. The rule refuses 13, the Return key, in every field,
    // and lets only digits into edtTel while the other fields take anything else.
    events_.keyRule = [](std::string_view control, char16_t c) {
      if (c == 13) return false;
      return control != "edtTel" || (c >= u'0' && c <= u'9');
    };
    window_->SetVisible("edtTel", true);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* tel = qobject_cast<QLineEdit*>(window_->Control("edtTel"));
    QTest::keyClicks(tel, "1a2 b3");
    // Of "1a2 b3" the letters and the space are dropped one by one, and the digits around them
    // stay in order.
    QCOMPARE(tel->text(), QStringLiteral("123"));
    auto* mail = qobject_cast<QLineEdit*>(window_->Control("edtMail"));
    mail->setFocus();
    // Focus may arrive only after the window system has activated the window, so the test keeps
    // processing events until it does.
    QTRY_VERIFY(mail->hasFocus());
    QTest::keyClick(mail, Qt::Key_Return);
    // Return moves on from edtMail to edtPassword even though the rule refuses its character.
    QTRY_VERIFY(window_->Control("edtPassword")->hasFocus());
  }

  void listsShowRowsAndReportClicks() {
    window_->SetVisible("ListaInwestycji", true);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // A row is its id, its cell texts and the number of its picture. The first text goes to column
    // 1, and the picture number is kept in column 0 under Qt::UserRole, where the checks below
    // read it.
    window_->ListReset("ListaInwestycji", {{"AKC", {"Akcje", "0"}, 0}, {"OBL", {"Obligacje", "0"}, 1}});
    auto* groups = window_->findChild<QTreeWidget*>(QStringLiteral("ListaInwestycji"));
    QCOMPARE(groups->topLevelItemCount(), 2);
    QCOMPARE(groups->topLevelItem(1)->text(1), QStringLiteral("Obligacje"));
    QCOMPARE(groups->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1);
    window_->ListRowChanged("ListaInwestycji", 0, {"AKC", {"Akcje", "0"}, 1});
    QCOMPARE(groups->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
    QVERIFY(!groups->topLevelItem(0)->icon(0).isNull());
    const QRect second = groups->visualItemRect(groups->topLevelItem(1));
    // Item rectangles are in the coordinates of the viewport, so the click has to go to the
    // viewport and not to the tree widget around it.
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(events_.listClicks.size(), std::size_t{1});
    QCOMPARE(events_.listClicks[0].first, std::string("ListaInwestycji"));
    QCOMPARE(events_.listClicks[0].second, 1);
    const auto actions = window_->GroupMenu()->actions();
    QCOMPARE(actions[0]->text(), QStringLiteral("Select all"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Deselect all"));
    actions[0]->trigger();
    actions[1]->trigger();
    // Menu entries are reported like button clicks, under their control names and not under the
    // captions the user sees.
    QCOMPARE(events_.clicks, (std::vector<std::string>{"Zaznaczwszystko1", "Odznaczwszystko1"}));

    window_->ListReset("Pobieram", {{"vantiqo.exe", {"vantiqo.exe", "waiting..."}, 0}});
    // This list has a third column, so the second cell text, the status, is visible here.
    window_->ListRowChanged("Pobieram", 0, {"vantiqo.exe", {"vantiqo.exe", "Downloading..."}, 7});
    auto* downloads = window_->findChild<QTreeWidget*>(QStringLiteral("Pobieram"));
    QCOMPARE(downloads->topLevelItem(0)->text(2), QStringLiteral("Downloading..."));
    QCOMPARE(downloads->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 7);
  }

  // A list of some hundred groups must not decode a picture per row: rows
  // showing the same picture share one decoded icon, in both lists and
  // whether the row came with the list or changed later.
  void rowsShareOneIconPerPicture() {
    window_->ListReset(
        "ListaInwestycji",
        {{"AKC", {"Akcje", "0"}, 0}, {"OBL", {"Obligacje", "1"}, 1}, {"WAL", {"Waluty", "0"}, 0}});
    auto* groups = window_->findChild<QTreeWidget*>(QStringLiteral("ListaInwestycji"));
    // Copies of one QIcon have the same cache key, while icons built separately get different
    // ones, even from the same file. Equal keys therefore prove sharing.
    auto key = [](QTreeWidget* list, int row) { return list->topLevelItem(row)->icon(0).cacheKey(); };
    QCOMPARE(groups->topLevelItemCount(), 3);
    QCOMPARE(key(groups, 0), key(groups, 2));
    QVERIFY(key(groups, 0) != key(groups, 1));
    QCOMPARE(groups->topLevelItem(2)->text(1), QStringLiteral("Waluty"));
    // The group list has no column for the second cell text, so the text is kept as data on column
    // 1, one role above the picture number. The row's id is kept under the same role on column 0.
    QCOMPARE(groups->topLevelItem(1)->data(1, Qt::UserRole + 1).toString(), QStringLiteral("1"));  // G6
    QCOMPARE(groups->topLevelItem(2)->data(0, Qt::UserRole + 1).toString(), QStringLiteral("WAL"));
    window_->ListRowChanged("ListaInwestycji", 0, {"AKC", {"Akcje", "0"}, 1});
    QCOMPARE(key(groups, 0), key(groups, 1));
    // No ListReset for this list comes before these calls, so the two rows read below have to be
    // there after the change calls alone.
    window_->ListRowChanged("Pobieram", 0, {"AKC", {"Akcje", "waiting..."}, 0});
    window_->ListRowChanged("Pobieram", 1, {"OBL", {"Obligacje", "waiting..."}, 0});
    auto* downloads = window_->findChild<QTreeWidget*>(QStringLiteral("Pobieram"));
    QCOMPARE(key(downloads, 0), key(downloads, 1));
    // Row 2 is used because it still shows picture 0; row 0 of the groups was changed to picture 1
    // above.
    QCOMPARE(key(downloads, 0), key(groups, 2));
  }

  void timersCallTheControllerUntilStopped() {
    window_->StartTimer("TimerPobierz", 50);
    QVERIFY(window_->TimerActive("TimerPobierz"));
    // Two ticks are awaited because one would also come from a timer that fires only once.
    QTRY_VERIFY(events_.timers.size() >= 2);
    QCOMPARE(events_.timers.front(), std::string("TimerPobierz"));
    window_->StopTimer("TimerPobierz");
    QVERIFY(!window_->TimerActive("TimerPobierz"));
  }

  void licenceKeepsItsAnswerBetweenShowings() {
    // The window hands out the same dialog for each showing, which is what lets the answer last.
    // The four showings below build on one another and cannot be reordered.
    auto* licence = window_->Licence();
    QCOMPARE(licence->windowTitle(), QStringLiteral("EULA"));
    QVERIFY(licence->Refuse()->isChecked());
    QVERIFY(!licence->NextButton()->isEnabled());
    QVERIFY(licence->Text()->toPlainText().contains(QStringLiteral("LICENCE AGREEMENT")));
    QVERIFY(licence->Text()->toPlainText().contains(
        QStringLiteral("Past performance does not guarantee future results")));

    // Refused: "Cancel".
    modals_->Next(vq::dialog::kLicence, [licence](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(licence));
      licence->CancelButton()->click();
    });
    QVERIFY(!window_->ShowLicence());

    // "Yes", then "No": "Next >>>" is disabled, so only the close box ends it.
    modals_->Next(vq::dialog::kLicence, [licence](QWidget*) {
      licence->Accept()->click();
      QVERIFY(licence->NextButton()->isEnabled());
      licence->Refuse()->click();
      QVERIFY(!licence->NextButton()->isEnabled());
      // click() on a disabled button does nothing in Qt, so the dialog must still be open
      // afterwards. Closing it then counts as a refusal.
      licence->NextButton()->click();
      QVERIFY(licence->isVisible());
      licence->close();
    });
    QVERIFY(!window_->ShowLicence());

    modals_->Next(vq::dialog::kLicence, [licence](QWidget*) {
      // The last showing ended with "No" chosen, so "Yes" has to be clicked again before the
      // button works.
      licence->Accept()->click();
      licence->NextButton()->click();
    });
    QVERIFY(window_->ShowLicence());

    // Shown again: "Yes" still chosen, "Next >>>" enabled.
    bool yesStillChosen = false;
    // The state is noted while the dialog is open and checked after it has returned.
    modals_->Next(vq::dialog::kLicence, [licence, &yesStillChosen](QWidget*) {
      yesStillChosen = licence->Accept()->isChecked() && licence->NextButton()->isEnabled();
      licence->NextButton()->click();
    });
    QVERIFY(window_->ShowLicence());
    QVERIFY(yesStillChosen);
  }

  void privacyPolicyIsResizableWithItsTextOnTop() {
    auto* privacy = window_->Privacy();
    QCOMPARE(privacy->windowTitle(), QStringLiteral("Privacy policy"));
    QCOMPARE(privacy->Group()->title(), QStringLiteral("Privacy policy rules"));
    // The design size, before any resizing; the later checks measure growth against its width of
    // 553.
    QCOMPARE(privacy->Text()->geometry(), QRect(8, 19, 553, 502));
    QCOMPARE(privacy->CloseButton()->pos(), QPoint(489, 543));
    QVERIFY(privacy->Text()->toPlainText().contains(
        QStringLiteral("We do not sell, trade or otherwise transfer")));
    QRect group, text;
    // The sizes are taken inside the reply, while the dialog is open and has just been resized.
    // The group must fill the new width, and the text must grow with it while its corner stays
    // put.
    modals_->Next(vq::dialog::kPrivacyPolicy, [privacy, &group, &text](QWidget*) {
      privacy->resize(700, 650);
      group = privacy->Group()->geometry();
      text = privacy->Text()->geometry();
      privacy->CloseButton()->click();
    });
    window_->ShowPrivacyPolicy();
    QCOMPARE(group.topLeft(), QPoint(0, 0));
    QCOMPARE(group.width(), 700);
    QCOMPARE(text.topLeft(), QPoint(8, 19));
    QVERIFY(text.width() > 553);
    QVERIFY(!privacy->isVisible());
  }

  void updateNoticeHasItsTextsOnTheGradient() {
    auto* notice = window_->UpdateNotice();
    QCOMPARE(notice->windowTitle(), QStringLiteral("Aktualizacja"));
    QCOMPARE(notice->size(), QSize(676, 351));
    auto* first = notice->findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(first->text(), QStringLiteral("Aktualizacja programu Zelvaro PRO zakończona pomyślnie."));
    QCOMPARE(first->font().pixelSize(), 21);
    auto* warning = notice->findChild<QLabel*>(QStringLiteral("Label7"));
    QVERIFY(warning->font().bold());
    QCOMPARE(warning->font().pixelSize(), 16);
    QCOMPARE(warning->pos(), QPoint(27, 282));
    const QImage image = notice->grab().toImage();
    // Column 670 lies to the right of the icon, which ends at 544 + 124 = 668, so bare background
    // is sampled. Rows 0 and 350 are the first and last of a window 351 high.
    QCOMPARE(QColor(image.pixel(670, 0)), QColor(0, 0, 50));
    QCOMPARE(QColor(image.pixel(670, 350)), QColor(0, 0, 254));
    modals_->Next(vq::dialog::kUpdateNotice, [notice](QWidget*) { notice->CloseButton()->click(); });
    window_->ShowUpdateNotice();
  }

  // Only a text that overruns gets a smaller font, and only as small as needed.
  void fittingLowersTheFontOnlyWhereTheTextOverruns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<bool>("smaller");
    QTest::newRow("fits already") << QStringLiteral("Zmiany:") << 300 << true << false;
    QTest::newRow("overruns") << QStringLiteral("Nowy, znacznie szybszy aktualizator danych") << 300 << true
                              << true;
    // When no size would fit, the font is left as it was instead of being shrunk to something
    // unreadable, and the function says so by returning false.
    QTest::newRow("cannot fit") << QStringLiteral("Nowy, znacznie szybszy aktualizator danych") << 20 << false
                                << false;
  }

  void fittingLowersTheFontOnlyWhereTheTextOverruns() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, fits);
    QFETCH(bool, smaller);
    QLabel label(text);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(21);
    label.setFont(font);
    QCOMPARE(vq::gui::FitFontToWidth(&label, text, width), fits);
    const QFontMetrics metrics(label.font());
    if (fits) QVERIFY(metrics.horizontalAdvance(text) <= width);
    // QFontInfo gives the size of the font really in use, which can differ from the size asked
    // for.
    QCOMPARE(QFontInfo(label.font()).pixelSize() < 21, smaller);
    if (smaller) {
      QFont oneLarger = label.font();
      // Proves that the fitting stopped at the largest size that works: one pixel more must
      // overrun the width again.
      oneLarger.setPixelSize(QFontInfo(label.font()).pixelSize() + 1);
      QVERIFY(QFontMetrics(oneLarger).horizontalAdvance(text) > width);
    }
  }

  // The whole caption shows inside the box, within the caption's margins.
  void licenceCaptionShowsWhole() {
    auto* group = window_->Licence()->findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
    QCOMPARE(group->title(), QStringLiteral("I understand and accept this Licence Agreement"));
    QCOMPARE(group->geometry(), QRect(192, 528, 257, 57));
    const int captionMargin = 8;
    // The caption may use 257 - 2 * 8 = 241 pixels. Its width depends on the font the system
    // supplies, so a failure prints the family that was used.
    QVERIFY2(
        QFontMetrics(group->font()).horizontalAdvance(group->title()) <= group->width() - 2 * captionMargin,
        qPrintable(QFontInfo(group->font()).family()));
  }

  // Every text ends before its neighbour: the lines beside the new icon
  // before the icon, the others before the window's edge; no control moved.
  void updateNoticeTextsEndBeforeTheirNeighbours() {
    auto* notice = window_->UpdateNotice();
    auto* icon = notice->findChild<QLabel*>(QStringLiteral("Image1"));
    QCOMPARE(icon->geometry(), QRect(544, 185, 124, 116));
    const struct {
      const char* name;
      QPoint place;
    } lines[] = {{"Label1", {11, 96}},  {"Label2", {11, 127}}, {"Label3", {27, 158}},
                 {"Label4", {27, 189}}, {"Label6", {27, 220}}, {"Label7", {27, 282}}};
    for (const auto& line : lines) {
      auto* label = notice->findChild<QLabel*>(QLatin1String(line.name));
      QVERIFY2(label, line.name);
      QCOMPARE(label->pos(), line.place);
      const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
      // A label narrower than its text would cut it off, even where there is free space beside it.
      QVERIFY2(label->width() >= textWidth, line.name);
      // True when the vertical spans of label and icon overlap. The icon covers 185 to 301, so
      // Label4 at 189 must end by x = 544, while Label1 at 96 has the whole width unless it is
      // tall enough to reach 185.
      const bool besideIcon =
          label->y() + label->height() > icon->y() && label->y() < icon->y() + icon->height();
      const int end = label->x() + textWidth;
      QVERIFY2(end <= (besideIcon ? icon->x() : notice->width()),
               qPrintable(QStringLiteral("%1 ends at %2").arg(QLatin1String(line.name)).arg(end)));
    }
  }

  // "Decompressing..." and the other statuses show whole in the 100-pixel column.
  void downloadStatusesShowWhole() {
    auto* list = qobject_cast<QTreeWidget*>(window_->Control("Pobieram"));
    QCOMPARE(list->columnWidth(2), 100);
    window_->PlaceAt("Pobieram", 95, 71, 506, 147);
    list->show();
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Qt's common style draws item text with this margin on the left and right inside the text
    // rectangle, so it is taken off twice below.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (const char* status :
         {"waiting...", "Downloading...", "Downloading", "Decompressing...", "Finished"}) {
      window_->ListReset("Pobieram", {vq::ListRow{"vantiqo.zip", {"vantiqo.zip", status}, 3}});
      // The delegate's own way of filling the option is protected, so it is rebuilt here with what
      // affects the text rectangle: cell, font, text and alignment. The style then tells how much
      // of the 100 pixels is left for text.
      QStyleOptionViewItem option;
      option.initFrom(list->viewport());
      option.rect = list->visualRect(list->model()->index(0, 2));
      option.font = list->font();
      option.fontMetrics = QFontMetrics(list->font());
      option.text = QString::fromLatin1(status);
      option.features = QStyleOptionViewItem::HasDisplay;
      option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
      option.widget = list;
      const QRect textRect = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
      QCOMPARE(list->topLevelItem(0)->text(2), QString::fromLatin1(status));
      QVERIFY2(option.fontMetrics.horizontalAdvance(option.text) <= textRect.width() - 2 * margin, status);
    }
  }

  // The currency list opens 12 rows high and scrolls, whatever the style.
  void currencyListOpensTwelveRowsHigh() {
    auto* box = qobject_cast<QComboBox*>(window_->Control("cbCUR"));
    QCOMPARE(box->count(), 39);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Some styles size the popup to their own liking and ignore the box's limit on visible items,
    // so the test measures the opened list and not the setting.
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    QVERIFY(rowHeight > 0);
    const int first = view->indexAt(QPoint(1, 1)).row();
    int last = view->indexAt(QPoint(1, view->viewport()->height() - 1)).row();
    // indexAt() gives row -1 when the point lies below the last item. The whole list is then in
    // view, so its last row is used and the count below fails as it should.
    if (last < 0) last = view->model()->rowCount() - 1;
    QVERIFY2(last - first + 1 <= 12, qPrintable(QStringLiteral("%1 rows in view").arg(last - first + 1)));
    // One row more than the twelve leaves room for the popup's frame.
    QVERIFY(view->window()->height() <= 13 * rowHeight);
    // A scroll range above zero shows that the rows beyond the twelfth can be reached.
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    box->hidePopup();
  }

  void gradientBandsRoundHalvesToEven_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("blue");
    // Band i runs from height * i / 300 to height * (i + 1) / 300, with blue 50 + i * 205 / 300,
    // each rounded. Here 325 / 300 = 1.08 makes the bottom 1.
    QTest::newRow("first") << 325 << 0 << 0 << 1 << 50;
    // The last band must end exactly at the window's height, or a strip at the bottom would stay
    // unpainted.
    QTest::newRow("last") << 325 << 299 << 324 << 325 << 254;
    // 30 * 205 / 300 = 20.5: blue 70.5 goes to 70.
    QTest::newRow("blue half down") << 325 << 30 << 32 << 34 << 70;
    // 90 * 205 / 300 = 61.5: blue 111.5 goes to 112.
    QTest::newRow("blue half up") << 325 << 90 << 98 << 99 << 112;
    // 325 * 6 / 300 = 6.5 goes to 6; 325 * 18 / 300 = 19.5 goes to 20.
    QTest::newRow("top half down") << 325 << 6 << 6 << 8 << 54;
    QTest::newRow("top half up") << 325 << 18 << 20 << 21 << 62;
    // With fewer pixels than bands, some bands are empty: at height 100 band 0 runs from 0 to
    // 0.33, which rounds to 0. Band 4 runs from 1.33 to 1.67 and so gets row 1.
    QTest::newRow("short window") << 100 << 4 << 1 << 2 << 53;
  }
  void gradientBandsRoundHalvesToEven() {
    QFETCH(int, height);
    QFETCH(int, band);
    const auto bands = vq::gui::GradientBands(height);
    // The number of bands does not depend on the height.
    QCOMPARE(bands.size(), std::size_t{300});
    QTEST(bands[band].top, "top");
    QTEST(bands[band].bottom, "bottom");
    QTEST(bands[band].blue, "blue");
  }

  void windowPaintsTheBandsWithLabelsInWhite() {
    const QImage image = window_->grab().toImage();
    const auto bands = vq::gui::GradientBands(window_->height());
    for (int i : {0, 30, 150, 299}) {
      // An empty band paints nothing, and the pixel at its top belongs to a later band, so it is
      // skipped. A window less than 300 high is bound to have some.
      if (bands[i].bottom > bands[i].top)
        QCOMPARE(QColor(image.pixel(2, bands[i].top)), QColor(0, 0, bands[i].blue));
    }
    QCOMPARE(window_->Control("Label15")->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(window_->Control("lblPP")->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    QVERIFY(window_->Control("lblPP")->font().underline());
  }

  void messagesAndQuestionsAreModal() {
    // The id given to Next() is the one passed to ShowMessage(), and the box carries it as its
    // object name.
    modals_->Next("eula-refused", [](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      QCOMPARE(box->objectName(), QStringLiteral("eula-refused"));
      QCOMPARE(box->text(), QStringLiteral("You must accept Licence Agreement"));
      QCOMPARE(box->icon(), QMessageBox::Critical);
      box->accept();
    });
    window_->ShowMessage("eula-refused", "You must accept Licence Agreement", vq::MessageKind::Error);
    // The window also keeps the ids of the messages it has shown, in order, so a test can check
    // them after the boxes are gone.
    QCOMPARE(window_->MessagesShown(), (std::vector<std::string>{"eula-refused"}));

    for (const char* answer : {"Yes", "No"}) {
      modals_->Next("uninstall", [answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QCOMPARE(box->windowTitle(), QStringLiteral("Vantiqo"));
        QCOMPARE(box->buttons().size(), 2);
        // The button is found by its caption, so the test does not depend on the order in which
        // the platform lays the buttons out.
        for (QAbstractButton* b : box->buttons())
          if (b->text() == QLatin1String(answer)) b->click();
      });
      QCOMPARE(window_->AskYesNo("uninstall", "Vantiqo", "Uninstall Vantiqo?"), std::string(answer) == "Yes");
    }
  }

  void folderPickerGivesMachinePathsOnly() {
    // Turns a host path into a path on the machine, or gives nothing for a folder that has none
    // there.
    window_->SetHostPathMapper(
        [](const std::filesystem::path& host) -> std::optional<std::string> {
          if (host == "/machine/drive_c/Apps") return std::string("C:\\Apps");
          return std::nullopt;
        },
        "/machine/drive_c");
    std::string askedTitle;
    std::optional<std::filesystem::path> chosen = "/machine/drive_c/Apps";
    // Stands in for the system's folder dialog. It captures chosen by reference, so changing that
    // variable decides what the next call picks.
    window_->SetFolderDialog([&](std::string_view title) {
      askedTitle = title;
      return chosen;
    });
    QCOMPARE(window_->PickFolder("Select a directory"), std::optional<std::string>("C:\\Apps"));
    QCOMPARE(askedTitle, std::string("Select a directory"));
    chosen = "/tmp/elsewhere";
    // A folder the mapper cannot translate gives the same empty result as a cancelled dialog,
    // which is the case tried next.
    QVERIFY(!window_->PickFolder("Select a directory"));
    chosen.reset();
    QVERIFY(!window_->PickFolder("Select a directory"));
  }

  void handOffsRunOnTheUiThreadAndReturnWhenClosing() {
    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      // The call blocks the worker until the UI thread has run the function, which happens only
      // while that thread processes events.
      window_->RunInUiThread([&] { ranOnUi = QThread::currentThread() == window_->thread(); });
      returned = true;
    });
    // This wait processes events, which lets the hand-off run. Joining the worker first would
    // leave both threads waiting for each other.
    QTRY_VERIFY(returned.load());
    worker.join();
    QVERIFY(ranOnUi.load());

    // With the program closing, a hand-off that has not started is abandoned.
    std::atomic<bool> ran{false};
    returned = false;
    std::thread late([&] {
      window_->RunInUiThread([&] { ran = true; });
      returned = true;
    });
    // No events are processed between starting the thread and joining it, so the function cannot
    // have run. The flag alone must release the thread, whether it is set before or after the
    // thread begins to wait.
    vq::SetProgramClosing(true);
    late.join();  // returns without the UI thread processing anything
    QVERIFY(returned.load());
    // Whatever is still queued from the abandoned hand-off gets its chance here and must not run
    // the function.
    QCoreApplication::processEvents();
    QVERIFY(!ran.load());
  }

  void closeEndsTheProgramOnce() {
    int closed = 0;
    connect(window_.get(), &WizardWindow::Closed, this, [&closed] { ++closed; });
    window_->StartTimer("THide", 100);
    // True while the program goes on. After closing it turns false, which tells a caller that
    // loops on it to stop.
    QVERIFY(window_->ProcessPendingEvents());
    window_->Close();
    // The second call must have no effect: neither the signal nor the controller's closing event
    // may come twice.
    window_->Close();
    QCOMPARE(closed, 1);
    // The window tells the controller once; what closing means is the controller's.
    QCOMPARE(events_.closings, 1);
    QVERIFY(!window_->ProcessPendingEvents());
    // Closing also stops timers that are still running, so none calls the controller afterwards.
    QVERIFY(!window_->TimerActive("THide"));
  }
};

// Supplies main() with an application object and runs the slots above. The .moc file is included
// below because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(ViewTests)
#include "view_tests.moc"
