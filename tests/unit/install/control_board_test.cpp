// The control board: every control of the table at its design place, and a
// name outside the table fails loudly instead of adding a control.
#include "install/control_board.h"

#include <functional>
#include <stdexcept>
#include <string>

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

using WizardControlNames = WizardFixture;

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
