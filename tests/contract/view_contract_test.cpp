// One contract, every window: each WizardView call, read back from the
// window's own controls, does the same in the recording view, the Qt window
// and any window that joins them (a subject file and a line below).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/control_board.h"
#include "install/controls.h"
#include "recording_view.h"
#include "recording_view_subject.h"

#ifdef VQ_VIEW_CONTRACT_QT
#include <QApplication>

#include "qt_view_subject.h"
#endif
#ifdef VQ_VIEW_CONTRACT_WIN32
#include "win32_view_subject.h"
#endif

namespace vq::test {
namespace {

// GoogleTest builds a new fixture for each test, so no test sees another's window. subject_ must
// stay declared before v, which is bound to the view inside it. The tests reach both through
// this->, because the base class depends on the type parameter.
template <typename Subject>
class ViewContract : public ::testing::Test {
 protected:
  Subject subject_;
  WizardView& v = subject_.view();
};

#ifdef VQ_VIEW_CONTRACT_QT
using Subjects = ::testing::Types<RecordingViewSubject, QtViewSubject>;
#elif defined(VQ_VIEW_CONTRACT_WIN32)
using Subjects = ::testing::Types<RecordingViewSubject, Win32ViewSubject>;
#else
using Subjects = ::testing::Types<RecordingViewSubject>;
#endif
// Each TYPED_TEST below is run once for every type in Subjects; the recording view is in each of
// the lists.
TYPED_TEST_SUITE(ViewContract, Subjects);

// A fresh window shows the design, and a natural size stays the window's own.
TYPED_TEST(ViewContract, AFreshWindowStandsAsTheDesignDrawsIt) {
  for (const auto& design : WizardControls()) {
    const ShownControl c = this->subject_.Control(design.name);
    EXPECT_EQ(std::make_pair(c.left, c.top), std::make_pair(design.left, design.top)) << design.name;
    // A design size that is not above 0 leaves the size to the window, so there is no number to
    // compare.
    if (design.width > 0) {
      EXPECT_EQ(c.width, design.width) << design.name;
    }
    if (design.height > 0) {
      EXPECT_EQ(c.height, design.height) << design.name;
    }
    EXPECT_EQ(c.visible, design.visible) << design.name;
    EXPECT_EQ(c.enabled, design.enabled) << design.name;
    if (design.kind == ControlKind::CheckBox) {
      EXPECT_EQ(c.checked, design.checked) << design.name;
    }
    if (design.items) {
      EXPECT_EQ(c.selected, design.selected) << design.name;
    }
    if (design.kind == ControlKind::Label || design.kind == ControlKind::LinkLabel) {
      EXPECT_EQ(c.text, design.text) << design.name;
      EXPECT_EQ(c.textColour, ColourValue(design.textColour)) << design.name;
    }
    // A colour without a value of its own gives an empty optional, and the check is skipped: the
    // window may use its platform's colour.
    if (const auto background = ColourValue(design.background)) {
      EXPECT_EQ(c.background, background);
    }
  }
  EXPECT_TRUE(this->subject_.Rows(ctl::Pobieram).empty());
  EXPECT_TRUE(this->subject_.LogLines().empty());
}

TYPED_TEST(ViewContract, PlaceShowEnableAndTextChangeOnlyTheNamedControl) {
  struct Case {
    const char* name;
    const char* text;  // a label, an edit, a button, a check box, the radio group's caption
  };
  // One case for each kind of control whose text is read back in its own way; the first also
  // carries a line break, which has to survive.
  const Case cases[] = {{ctl::lbl1, "Installation was unsuccesful\nCheck"},
                        {ctl::KatalogEXE, "C:\\Program Files\\Ostrel\\vantiqo\\"},
                        {ctl::Dalej1, "next >>>"},
                        {ctl::InstallButon, "install >>>"},
                        {ctl::rgRegion, "India"}};
  for (const auto& c : cases) {
    // Read before the calls, because the expected values are derived from it: visible and enabled
    // are flipped from whatever the design says, and the size and selection must stay as they
    // were.
    const ShownControl before = this->subject_.Control(c.name);
    this->v.PlaceAt(c.name, 95, 219);
    this->v.SetVisible(c.name, !before.visible);
    this->v.SetEnabled(c.name, !before.enabled);
    this->v.SetText(c.name, c.text);
    const ShownControl after = this->subject_.Control(c.name);
    EXPECT_EQ(std::make_pair(after.left, after.top), std::make_pair(95, 219)) << c.name;
    // A fixed size stays; a natural one follows the text.
    if (FindControlDesign(c.name)->width > 0) {
      EXPECT_EQ(std::make_pair(after.width, after.height), std::make_pair(before.width, before.height))
          << c.name;
    }
    EXPECT_EQ(after.visible, !before.visible) << c.name;
    EXPECT_EQ(after.enabled, !before.enabled) << c.name;
    EXPECT_EQ(after.text, c.text) << c.name;
    // A text names no item: the radio group's selection stays.
    EXPECT_EQ(after.selected, before.selected) << c.name;
  }
  // With a width and height given, PlaceAt also replaces the size, unlike the calls with a
  // position alone above.
  this->v.PlaceAt(ctl::ListaInwestycji, 95, 71, 300, 100);
  const ShownControl list = this->subject_.Control(ctl::ListaInwestycji);
  EXPECT_EQ(std::make_tuple(list.left, list.top, list.width, list.height), std::make_tuple(95, 71, 300, 100));
  // Its neighbours did not move.
  EXPECT_EQ(this->subject_.Control(ctl::Pobieram).width, 506);
}

TYPED_TEST(ViewContract, TicksSelectionsAndColours) {
  this->v.SetChecked(ctl::cbAdv, true);
  EXPECT_TRUE(this->subject_.Control(ctl::cbAdv).checked);
  this->v.SetChecked(ctl::cbpulpit, false);
  EXPECT_FALSE(this->subject_.Control(ctl::cbpulpit).checked);
  // Items are named by index, not by text, so one of two entries with the same text can be chosen.
  this->v.SelectItem(ctl::cbCUR, 36);  // the second "USD"
  EXPECT_EQ(this->subject_.Control(ctl::cbCUR).selected, 36);
  this->v.SelectItem(ctl::rgRegion, 0);
  EXPECT_EQ(this->subject_.Control(ctl::rgRegion).selected, 0);
  // The reverse of the rule for texts: selecting an item leaves the group's caption alone.
  EXPECT_EQ(this->subject_.Control(ctl::rgRegion).text, "Select your region");

  const Rgb red{255, 0, 0};
  // Labels and edits are both tried, since a window may keep their text colours in different
  // places, as Qt's palette does.
  for (const char* name : {ctl::lbl1, ctl::lblPP, ctl::edtMail}) {
    this->v.SetTextColour(name, Colour::Red);
    EXPECT_EQ(this->subject_.Control(name).textColour, red) << name;
  }
  // Back to the default: the design's colour where the design has one.
  for (const char* name : {ctl::lbl1, ctl::lblPP}) {
    this->v.SetTextColour(name, Colour::Default);
    EXPECT_EQ(this->subject_.Control(name).textColour, ColourValue(FindControlDesign(name)->textColour));
  }
  // Two colours in turn show that the second replaces the first.
  for (Colour colour : {Colour::White, Colour::Grey}) {
    this->v.SetBackground(ctl::edtProxy, colour);
    EXPECT_EQ(this->subject_.Control(ctl::edtProxy).background, ColourValue(colour));
  }
}

TYPED_TEST(ViewContract, ListsProgressLogAndTimers) {
  const std::vector<ListRow> groups = {{"7", {"Akcje", "0"}, 0}, {"9", {"Obligacje", "1"}, 1}};
  this->v.ListReset(ctl::ListaInwestycji, groups);
  // Only the picture differs from the row first set, so the check below shows that a changed row
  // keeps its caption and texts, and that row 1 is untouched.
  ListRow ticked = groups[0];
  ticked.picture = 1;
  this->v.ListRowChanged(ctl::ListaInwestycji, 0, ticked);
  const auto rows = this->subject_.Rows(ctl::ListaInwestycji);
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ListRow& want = i == 0 ? ticked : groups[i];
    // std::tie compares the three fields in order. Rows() puts a hidden text after the shown ones,
    // so subItems can be compared whole whether or not a window shows them all.
    EXPECT_EQ(std::tie(rows[i].caption, rows[i].subItems, rows[i].picture),
              std::tie(want.caption, want.subItems, want.picture))
        << i;
  }
  // A row past the end grows the list; the other list stays as it was.
  this->v.ListReset(ctl::Pobieram, {{"a", {"a", "waiting..."}, 2}});
  // The list holds one row, so index 1 is just past its end and the call has to append.
  this->v.ListRowChanged(ctl::Pobieram, 1, {"b", {"b", "Downloading..."}, 5});
  const auto downloads = this->subject_.Rows(ctl::Pobieram);
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[1].subItems, (std::vector<std::string>{"b", "Downloading..."}));
  EXPECT_EQ(downloads[1].picture, 5);
  EXPECT_EQ(this->subject_.Rows(ctl::ListaInwestycji).size(), 2u);

  // The maximum goes first: a bar may refuse a value outside its range, as QProgressBar does, and
  // 250 has to fit.
  this->v.SetProgressMax(1000);
  this->v.SetProgress(250);
  EXPECT_EQ(this->subject_.ProgressMax(), 1000);
  EXPECT_EQ(this->subject_.Progress(), 250);

  // The empty line in the middle must come back as a line of its own, giving three lines and not
  // two.
  for (const char* line : {"Instalacja Zelvaro PRO", "", "Tworzenie katalogow"}) this->v.LogLineAdded(line);
  EXPECT_EQ(this->subject_.LogLines(),
            (std::vector<std::string>{"Instalacja Zelvaro PRO", "", "Tworzenie katalogow"}));

  this->v.StartTimer("TimerPobierz", 50);
  this->v.StartTimer("THide", 100);
  // Stopping one timer must leave the other running; only the running state is checked here, not
  // whether a timer fires.
  this->v.StopTimer("THide");
  EXPECT_TRUE(this->subject_.TimerRunning("TimerPobierz"));
  EXPECT_FALSE(this->subject_.TimerRunning("THide"));
}

// Every modal window asks the board first; an answer given once the window is
// open reaches the board's hook before it is given.
TYPED_TEST(ViewContract, ModalWindowsTakeTheirAnswersFromTheBoard) {
  DialogAnswers board;
  // The view gets the address of a local that is destroyed before the fixture's window, so the
  // last line of the test has to take it back.
  this->v.SetDialogAnswers(&board);
  std::vector<std::string> shown;
  // Called only for answers made with WhenShown, so shown lists the windows that were opened,
  // while Consulted() lists every question asked.
  board.onShown = [&](std::string_view id) { shown.emplace_back(id); };
  board.Always(dialog::kLicence, DialogAnswer::No());
  // A single-use answer goes before the standing one: the first ShowLicence opens and returns
  // true, the second falls back to No without opening.
  board.Once(dialog::kLicence, DialogAnswer::WhenShown(true));
  EXPECT_TRUE(this->v.ShowLicence());
  EXPECT_FALSE(this->v.ShowLicence());
  board.Always("uninstall", DialogAnswer::Yes());
  EXPECT_TRUE(this->v.AskYesNo("uninstall", "Vantiqo", "Uninstall Vantiqo?"));
  board.Once("uninstall", DialogAnswer::WhenShown(false));
  EXPECT_FALSE(this->v.AskYesNo("uninstall", "Vantiqo", "Uninstall Vantiqo?"));
  // Serves the ids that have no answer of their own, here the message, the privacy policy and the
  // update notice.
  board.Otherwise(DialogAnswer::WhenShown());
  this->v.ShowMessage("eula-refused", "You must accept Licence Agreement", MessageKind::Error);
  this->v.ShowPrivacyPolicy();
  this->v.ShowUpdateNotice();
  board.Always(dialog::kFolderPicker, DialogAnswer::Path("D:\\Apps\\"));
  EXPECT_EQ(this->v.PickFolder("Select a directory"), "D:\\Apps\\");
  // A path answer without a value has to come back as nullopt, not as an empty string.
  board.Always(dialog::kSaveFile, DialogAnswer::Path(std::nullopt));
  EXPECT_EQ(this->v.AskSaveFile("Zelvaro_instalator", "log", "Plit tekstowy|*.log"), std::nullopt);
  // Five of the nine questions opened a window. The second licence, the first uninstall and the
  // two path questions were answered outright, so they appear only in the list below.
  EXPECT_EQ(shown, (std::vector<std::string>{"licence", "uninstall", "eula-refused", "privacy-policy",
                                             "update-notice"}));
  EXPECT_EQ(board.Consulted(),
            (std::vector<std::string>{"licence", "licence", "uninstall", "uninstall", "eula-refused",
                                      "privacy-policy", "update-notice", "folder-picker", "save-file"}));
  this->v.SetDialogAnswers(nullptr);
}

// The board's replay paints a fresh window as a window that followed every change.
TYPED_TEST(ViewContract, AReplayedBoardShowsWhatTheControllerDecided) {
  // The board needs a view to write to while it is being changed. The subject's window hears
  // nothing until Replay, so all it shows afterwards comes from that one call.
  RecordingView followed;
  ControlBoard board(followed);
  board.MoveAll(FolderPageControls(), -kFolderOffset);
  board.ShowAtInstallPlace(ctl::Dalej1);
  board.Show(ctl::InstallButon, false);
  board.SetText(ctl::lbl1, "Installation was unsuccesful");
  board.SetColour(ctl::lbl1, Colour::Red);
  board.SetBackground(ctl::edtProxy, Colour::White);
  board.SetChecked(ctl::cbfast, false);
  board.SelectItem(ctl::cbCUR, 1);
  board.SelectItem(ctl::rgRegion, 3);
  board.ListReset(ctl::ListaInwestycji, {{"7", {"Akcje", "0"}, 1}});
  board.SetProgressMax(1000);
  board.SetProgress(999);
  board.AddLogLine("Thread Start");
  board.StartTimer("TimerPobierz", 50);
  board.Replay(this->v);
  for (const auto& design : WizardControls()) {
    // The expected values come from the board's state, not from the design. The loop covers the
    // untouched controls too, so a replay that disturbs one of them fails here.
    const ControlState& want = board.At(design.name);
    const ShownControl got = this->subject_.Control(design.name);
    EXPECT_EQ(std::make_tuple(got.left, got.top, got.visible, got.enabled),
              std::make_tuple(want.left, want.top, want.visible, want.enabled))
        << design.name;
    if (design.kind == ControlKind::CheckBox) {
      EXPECT_EQ(got.checked, want.checked) << design.name;
    }
    if (design.items) {
      EXPECT_EQ(got.selected, want.selected) << design.name;
    }
  }
  EXPECT_EQ(this->subject_.Control(ctl::lbl1).textColour, (Rgb{255, 0, 0}));
  EXPECT_EQ(this->subject_.Control(ctl::edtProxy).background, (Rgb{255, 255, 255}));
  EXPECT_EQ(this->subject_.Rows(ctl::ListaInwestycji).size(), 1u);
  // 999 fits only under the maximum of 1000 set on the board, so this also depends on the replay
  // passing on the maximum in time.
  EXPECT_EQ(this->subject_.Progress(), 999);
  EXPECT_EQ(this->subject_.LogLines(), (std::vector<std::string>{"Thread Start"}));
  // The timer was started on the board before the replay, so the replay itself has to start it in
  // the window.
  EXPECT_TRUE(this->subject_.TimerRunning("TimerPobierz"));
}

}  // namespace
}  // namespace vq::test

#ifdef VQ_VIEW_CONTRACT_QT
// The Qt window needs an application; headless unless a platform is chosen.
int main(int argc, char** argv) {
  // QApplication picks its platform while it is constructed, so the variable must be set before
  // that. A variable set to nothing counts as not chosen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Constructed before any test makes a widget, and alive until all of them have run. It takes the
  // arguments Qt knows out of argv and leaves the rest for GoogleTest.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
#endif
