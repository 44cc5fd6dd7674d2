// The control board: every control of the table at its design place, and a
// name outside the table fails loudly instead of adding a control.
#include "install/control_board.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "install/controls.h"
#include "recording_view.h"
#include "wizard_fixture.h"

namespace vq::test {
namespace {

// The std::logic_error's text when `action` throws one, "" when it throws nothing.
template <typename Action>
std::string LogicErrorOf(Action action) {
  try {
    action();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

TEST(ControlBoard, StartsWithEveryControlAtItsDesignPlace) {
  RecordingView view;
  ControlBoard board(view);
  for (const auto& design : WizardControls()) {
    const ControlState& c = board.At(design.name);
    EXPECT_EQ(c.left, design.left) << design.name;
    EXPECT_EQ(c.top, design.top) << design.name;
    EXPECT_EQ(c.visible, design.visible) << design.name;
    EXPECT_EQ(c.checked, design.checked) << design.name;
  }
  EXPECT_EQ(board.At(ctl::cbCUR).text, CurrencyItems()[0]);
}

TEST(ControlBoard, EveryOperationOnAnUnknownNameThrowsNamingItAndTellsTheViewNothing) {
  RecordingView view;
  ControlBoard board(view);
  bool textHook = false;
  board.textChanged = [&](std::string_view, const std::string&) { textHook = true; };
  struct Case {
    const char* operation;
    const char* name;
    std::function<void()> action;
  };
  const Case cases[] = {
      {"At", "edtMial", [&] { board.At("edtMial"); }},
      {"At", "EDTMAIL", [&] { board.At("EDTMAIL"); }},  // names are exact
      {"Show", "edtMial", [&] { board.Show("edtMial", true); }},
      {"Enable", "edtMial", [&] { board.Enable("edtMial", true); }},
      {"MoveBy", "edtMial", [&] { board.MoveBy("edtMial", 5); }},
      {"MoveAll", "edtMial",
       [&] {
         board.MoveAll({"edtMail", "edtMial"}, 5);
       }},
      {"PlaceAt", "edtMial", [&] { board.PlaceAt("edtMial", 1, 2); }},
      {"SetText", "edtMial", [&] { board.SetText("edtMial", "x"); }},
      {"SetColour", "edtMial", [&] { board.SetColour("edtMial", Colour::Red); }},
      {"SetChecked", "edtMial", [&] { board.SetChecked("edtMial", true); }},
      {"ShowAtInstallPlace", "edtMial", [&] { board.ShowAtInstallPlace("edtMial"); }},
      {"SetBackground", "edtMial", [&] { board.SetBackground("edtMial", Colour::Grey); }},
      {"SelectItem", "cbCUE", [&] { board.SelectItem("cbCUE", 1); }},
      {"SelectAllText", "edtMial", [&] { board.SelectAllText("edtMial"); }},
      {"ListReset", "Pobieramm", [&] { board.ListReset("Pobieramm", {}); }},
      {"ListRowChanged", "Pobieramm", [&] { board.ListRowChanged("Pobieramm", 0, {}); }},
      // A control that holds no items has no item to select.
      {"SelectItem", "edtMail", [&] { board.SelectItem(ctl::edtMail, 0); }},
      {"SelectItem", "cbCUR", [&] { board.SelectItem(ctl::cbCUR, 39); }},
  };
  for (const auto& c : cases) {
    const std::string error = LogicErrorOf(c.action);
    EXPECT_NE(error.find("\"" + std::string(c.name) + "\""), std::string::npos)
        << c.operation << ": " << error;
  }
  EXPECT_FALSE(textHook);
  EXPECT_FALSE(view.Control("edtMial").placed);
  EXPECT_EQ(view.Control("edtMial").text, "");
  // The known control in MoveAll's list moved before the unknown one stopped it.
  EXPECT_EQ(board.At(ctl::edtMail).top, 90 + 5);
}

TEST(ControlBoard, SelectingAnItemOfTheCurrencyBoxMakesItsTextAndTellsTheForm) {
  RecordingView view;
  ControlBoard board(view);
  std::string told;
  board.textChanged = [&](std::string_view name, const std::string& text) {
    told = std::string(name) + "=" + text;
  };
  EXPECT_EQ(board.At(ctl::cbCUR).selected, 0);
  EXPECT_EQ(board.At(ctl::rgRegion).selected, 1);  // "Europe" at design
  board.SelectItem(ctl::cbCUR, 36);                // the second "USD"
  EXPECT_EQ(board.At(ctl::cbCUR).text, "USD");
  EXPECT_EQ(told, "cbCUR=USD");
  EXPECT_EQ(view.Control(ctl::cbCUR).selectedItem, 36);
  // The region group's caption is no item: selecting keeps it.
  board.SelectItem(ctl::rgRegion, 0);
  EXPECT_EQ(board.At(ctl::rgRegion).text, "Select your region");
  EXPECT_EQ(view.Control(ctl::rgRegion).selectedItem, 0);
}

// What a view would show: every control, both lists, progress, log and timers.
struct Painted {
  std::map<std::string, ViewControl> controls;
  std::map<std::string, std::vector<ListRow>> lists;
  std::int64_t progressMax, progress;
  std::vector<std::string> log;
  std::map<std::string, bool> timers;
};

Painted PaintedBy(RecordingView& view) {
  Painted p{{}, view.lists, view.progressMax, view.progress, view.log, view.timers};
  for (const auto& design : WizardControls()) p.controls[design.name] = view.Control(design.name);
  return p;
}

// A view built afresh and replayed shows what a view that followed every
// change shows, for each kind of state the board holds.
TEST(ControlBoard, ReplayPaintsAFreshViewAsTheControllerLeftIt) {
  RecordingView followed;
  ControlBoard board(followed);
  // The followed view starts as the design draws it, as a window is built.
  board.Replay(followed);
  board.MoveAll(FolderPageControls(), -kFolderOffset);
  board.Show(ctl::edtMail, false);
  board.Enable(ctl::Dalej1, true);
  board.SetText(ctl::lbl1, "Installation was unsuccesful");
  board.SetColour(ctl::lbl1, Colour::Red);
  board.SetBackground(ctl::edtProxy, Colour::White);
  board.SetChecked(ctl::cbAdv, true);
  board.SelectItem(ctl::cbCUR, 1);
  board.SelectItem(ctl::rgRegion, 2);
  board.ListReset(ctl::ListaInwestycji, {{"1", {"Akcje", "0"}, 0}, {"2", {"Obligacje", "1"}, 1}});
  board.ListRowChanged(ctl::ListaInwestycji, 0, {"1", {"Akcje", "0"}, 1});
  board.ListRowChanged(ctl::Pobieram, 2, {"x", {"x", "Downloading..."}, 5});  // grows the list
  board.SetProgressMax(1000);
  board.SetProgress(250);
  board.AddLogLine("Thread Start");
  board.AddLogLine("");
  board.StartTimer("TimerPobierz", 50);
  board.StartTimer("THide", 100);
  board.StopTimer("THide");

  RecordingView fresh;
  board.Replay(fresh);
  const Painted want = PaintedBy(followed), got = PaintedBy(fresh);
  for (const auto& [name, c] : want.controls) {
    const ViewControl& g = got.controls.at(name);
    EXPECT_EQ(std::tie(g.left, g.top, g.visible, g.enabled, g.checked, g.text, g.colour, g.background,
                       g.selectedItem),
              std::tie(c.left, c.top, c.visible, c.enabled, c.checked, c.text, c.colour, c.background,
                       c.selectedItem))
        << name;
  }
  ASSERT_EQ(got.lists.at(ctl::ListaInwestycji).size(), 2u);
  EXPECT_EQ(got.lists.at(ctl::ListaInwestycji)[0].picture, 1);
  ASSERT_EQ(got.lists.at(ctl::Pobieram).size(), 3u);
  EXPECT_EQ(got.lists.at(ctl::Pobieram)[2].subItems[1], "Downloading...");
  EXPECT_EQ(std::tie(got.progressMax, got.progress), std::tie(want.progressMax, want.progress));
  EXPECT_EQ(got.log, (std::vector<std::string>{"Thread Start", ""}));
  EXPECT_EQ(got.timers, (std::map<std::string, bool>{{"TimerPobierz", true}}));
  EXPECT_EQ(fresh.Control(ctl::KatalogEXE).top, 182);
  EXPECT_EQ(fresh.Control(ctl::cbCUR).selectedItem, 1);
  EXPECT_EQ(fresh.Control(ctl::edtProxy).background, Colour::White);
}

using WizardControlNames = WizardFixture;

// Closing the window is the controller's to decide: the program closes and
// every timer it started stops.
TEST_F(WizardControlNames, ClosingTheWindowClosesTheProgramAndStopsTheTimers) {
  Wizard& w = Make();
  w.FormCreate();
  w.AppendDownloadRow("Akcje", "Akcje", "waiting...");
  w.MarkRowStarted("Akcje", "Downloading...");
  ASSERT_TRUE(view_.timers["TimerPobierz"]);
  w.FormClose();
  EXPECT_TRUE(ProgramClosing());
  EXPECT_FALSE(view_.timers["TimerPobierz"]);
  // A view rebuilt now shows the row, and no timer comes back with it.
  RecordingView fresh;
  w.Replay(fresh);
  EXPECT_EQ(fresh.lists[ctl::Pobieram].size(), 1u);
  EXPECT_EQ(fresh.timers.count("TimerPobierz"), 0u);
}

TEST_F(WizardControlNames, AnUnknownNameFromTheViewOrATestFailsLoudlyAndAddsNoControl) {
  Wizard& w = Make();
  w.FormCreate();
  EXPECT_NE(LogicErrorOf([&] { w.Control("Dalej5"); }).find("Dalej5"), std::string::npos);
  EXPECT_NE(LogicErrorOf([&] { w.TextEdited("edtMial", "jan@example.com"); }).find("edtMial"),
            std::string::npos);
  EXPECT_NE(LogicErrorOf([&] { w.CheckToggled("cbAdw", true); }).find("cbAdw"), std::string::npos);
  // Nothing was added on the way, and the form did not change.
  EXPECT_NE(LogicErrorOf([&] { w.Control("edtMial"); }), "");
  EXPECT_NE(LogicErrorOf([&] { w.Control("cbAdw"); }), "");
  EXPECT_EQ(w.Form().account.email, "");
  EXPECT_FALSE(w.Form().advanced);
  // Known names work as before.
  w.TextEdited(ctl::edtMail, "jan@example.com");
  EXPECT_EQ(w.Control(ctl::edtMail).text, "jan@example.com");
}

}  // namespace
}  // namespace vq::test
