/*
 * Drives the wizard's pages by calling its event handlers directly, then compares the form, the
 * controls and the recording view with what a user should see. What a test depends on, such as
 * registry values or scripted dialog answers, is set before the handler that reads it. The
 * registry lives in a sandbox machine that stays the same when a test calls Make again, so a later
 * wizard finds what was written for an earlier one. The path through the pages is account, folder,
 * connection, with the advanced box ticked first.
 */
#include "install/controls.h"
#include "platform/machine.h"
#include "service/registration.h"
#include "wizard_fixture.h"

namespace vq::test {
namespace {

using WizardPages = WizardFixture;

const char* kApp = "SOFTWARE\\Ostrel\\vantiqo\\";

// Pages change by moving controls as well as by hiding them. Leaving the folder page shifts
// KatalogEXE by kFolderOffset, and leaving the connection page shifts edtProxy by
// kConnectionOffset. Going forward and back twice would expose a shift that is added twice or not
// taken back.
TEST_F(WizardPages, AdvancedPathBackAndForthLeavesEveryControlAtItsPlace) {
  Wizard& w = Make();
  ASSERT_EQ(w.FormCreate(), StartOutcome::Wizard);
  TypeEmail("jan@example.com", "jan@example.com");
  w.CheckToggled("cbAdv", true);
  w.InstallButonClick();
  // Folder page.
  EXPECT_EQ(w.Control("KatalogEXE").top, 182);
  EXPECT_EQ(w.Control("Image3").top, 186);
  EXPECT_FALSE(w.Control("edtMail").visible);
  EXPECT_TRUE(w.Control("Dalej1").visible);
  EXPECT_EQ(w.Control("Dalej1").left, kNextLeft);
  EXPECT_EQ(w.Control("Dalej1").top, kNextTop);
  EXPECT_EQ(w.Control("wstecz1").top, kNextTop);
  EXPECT_EQ(w.Control("KatalogEXE").text, "C:\\Program Files\\Ostrel\\vantiqo\\");
  EXPECT_EQ(view_.Control("KatalogEXE").top, 182);  // the view was told too
  // Connection page.
  w.Dalej1Click();
  EXPECT_EQ(w.Control("edtProxy").top, 132);
  EXPECT_EQ(w.Control("cbProxy").top, 111);
  EXPECT_EQ(w.Control("KatalogEXE").top, 182 + kFolderOffset);
  EXPECT_TRUE(w.Control("Dalej2").visible);
  EXPECT_FALSE(w.Control("wstecz1").visible);
  EXPECT_TRUE(w.Control("wstecz2").visible);
  // And back twice.
  w.wstecz2Click();
  EXPECT_EQ(w.Control("KatalogEXE").top, 182);
  EXPECT_EQ(w.Control("edtProxy").top, 132 + kConnectionOffset);
  w.Dalej1Click();
  w.wstecz2Click();
  w.wstecz1Click();
  for (const auto& design : WizardControls()) {
    const std::string name = design.name;
    // The four navigation buttons are left out because the pages place them themselves: Dalej1,
    // for one, was found at kNextLeft and kNextTop above. The other controls must be back at their
    // design position.
    if (name == "wstecz1" || name == "wstecz2" || name == "Dalej1" || name == "Dalej2") continue;
    EXPECT_EQ(w.Control(name).top, design.top) << name;
    EXPECT_EQ(w.Control(name).left, design.left) << name;
  }
  EXPECT_TRUE(w.Control("InstallButon").visible);
  EXPECT_TRUE(w.Control("edtMail").visible);
  EXPECT_FALSE(w.Control("Dalej1").visible);
}

// The folder typed on the folder page does not survive a return to the account page: the second
// InstallButonClick puts the default back and asks for the licence once more, which makes two
// showings.
TEST_F(WizardPages, SecondInstallResetsTheFolderAndShowsTheLicenceAgain) {
  Wizard& w = Make();
  w.FormCreate();
  TypeEmail("jan@example.com", "jan@example.com");
  w.CheckToggled("cbAdv", true);
  w.InstallButonClick();
  w.TextEdited("KatalogEXE", "D:\\Apps\\vantiqo\\");
  w.wstecz1Click();
  w.InstallButonClick();
  EXPECT_EQ(w.Form().folders.installFolder, "C:\\Program Files\\Ostrel\\vantiqo\\");
  EXPECT_EQ(view_.licenceShown, 2);
}

TEST_F(WizardPages, RefusedLicenceStaysOnTheAccountPage) {
  Wizard& w = Make();
  w.FormCreate();
  TypeEmail("jan@example.com", "jan@example.com");
  view_.board.Always(dialog::kLicence, DialogAnswer::No());
  w.InstallButonClick();
  EXPECT_EQ(view_.messages.back(), "licence-required:You must accept Licence Agreement");
  EXPECT_FALSE(w.Form().EulaAccepted);
  EXPECT_TRUE(w.Control("InstallButon").visible);
  EXPECT_TRUE(w.Control("edtMail").visible);
}

// The selected column tells the kinds of refusal apart: a malformed address or too short a domain
// selects text in the view, a top level of the wrong length or a mismatch does not. Spaces around
// the address pass the format check, yet the two texts are compared as typed, so a space or a
// capital in only one of them is a mismatch.
TEST_F(WizardPages, SprawdzMailChecksInOrder) {
  struct Case {
    const char* mail;
    const char* retype;
    const char* result;  // message id, or "" when the check passes
    bool selected;
  } cases[] = {
      {"", "", "email-invalid", true},
      {"@example.com", "@example.com", "email-invalid", true},
      {"jan.kowalski@example", "jan.kowalski@example", "email-invalid", true},
      {"jan@a.b", "jan@a.b", "email-invalid", true},             // domain of three characters
      {"jan@ab.c", "jan@ab.c", "email-invalid", false},          // top level of one letter
      {"jan@ex.abcde", "jan@ex.abcde", "email-invalid", false},  // five letters
      {"jan@ex@ample.com", "jan@ex@ample.com", "email-invalid", true},
      {"jan@ab.cd", "jan@ab.cd", "", false},
      {"jan@example.info", "jan@example.info", "", false},
      {"jan@example.com", "Jan@example.com", "email-mismatch", false},
      {" jan@example.com ", " jan@example.com ", "", false},
      {" jan@example.com", "jan@example.com", "email-mismatch", false},
  };
  Wizard& w = Make();
  for (const auto& c : cases) {
    view_.messageIds.clear();
    view_.selected.clear();
    TypeEmail(c.mail, c.retype);
    const bool ok = w.SprawdzMail();
    EXPECT_EQ(ok, std::string(c.result).empty()) << c.mail;
    if (!ok) {
      // Exactly one message is expected for a refusal, and the assertion also guards the index on
      // the next line. The lists are cleared at the top of the loop because the view is shared by
      // the cases.
      ASSERT_EQ(view_.messageIds.size(), 1u) << c.mail;
      EXPECT_EQ(view_.messageIds[0], c.result) << c.mail;
      EXPECT_EQ(!view_.selected.empty(), c.selected) << c.mail;
    }
  }
}

TEST_F(WizardPages, CreateAccountOptionNeedsSixCharacters) {
  Wizard& w = Make();
  w.CheckToggled("cbCreate", true);
  TypeEmail("a@bc.de", "a@bc.de");
  EXPECT_TRUE(w.SprawdzMail());
  TypeEmail("a@b.de", "a@b.de");  // the retyped text has six characters
  EXPECT_TRUE(w.SprawdzMail());
  w.CheckToggled("cbCreate", false);
  EXPECT_TRUE(w.Control("edtPass2").visible == false);
}

// Both filters are static, so no wizard is made; true means that the key is let through. Code 13
// is Enter, refused by both, and 8 is Backspace, which Edit4 must accept or its text could not be
// corrected.
TEST_F(WizardPages, KeyFilters) {
  EXPECT_FALSE(Wizard::edtProxyKeyPress(13));
  EXPECT_TRUE(Wizard::edtProxyKeyPress(u'x'));
  for (char16_t c : {u'0', u'9', u'/', char16_t{8}}) EXPECT_TRUE(Wizard::Edit4KeyPress(c));
  for (char16_t c : {u'a', u' ', u'+', char16_t{13}}) EXPECT_FALSE(Wizard::Edit4KeyPress(c));
}

// The whole symbol decides, not a dollar sign somewhere in it: US$ gets EUR and region 1 like the
// other symbols here, and only $ gives USD and region 0.
TEST_F(WizardPages, StartUpDefaultsFromTheRegionalSettings) {
  struct Case {
    const char* symbol;
    const char* currency;
    int region;
  } cases[] = {{"$", "USD", 0}, {"US$", "EUR", 1}, {"", "EUR", 1}, {"zł", "EUR", 1}};
  for (const auto& c : cases) {
    machine_->WriteString(RegRoot::CurrentUser, "Control Panel\\International", "sCurrency", c.symbol);
    Wizard& w = Make();
    ASSERT_EQ(w.FormCreate(), StartOutcome::Wizard);
    EXPECT_EQ(w.Form().account.currency, c.currency) << c.symbol;
    EXPECT_EQ(w.Form().account.region, c.region) << c.symbol;
  }
}

// The stored version is compared as a number: 100 is refused although it sorts before 75 as text.
// A value that is no number, such as abc, does not stop the wizard.
TEST_F(WizardPages, VersionCheckAgainstTheInstalledRelease) {
  struct Case {
    const char* wersja;
    bool refused;
  } cases[] = {{"74", false}, {"75", true}, {"", false}, {"abc", false}, {"100", true}};
  for (const auto& c : cases) {
    view_.messageIds.clear();
    machine_->WriteString(RegRoot::LocalMachine, kApp, "Wersja", c.wersja);
    Wizard& w = Make();
    EXPECT_EQ(w.FormCreate() == StartOutcome::Ended, c.refused) << c.wersja;
    EXPECT_EQ(!view_.messageIds.empty() && view_.messageIds[0] == "newer-release", c.refused) << c.wersja;
  }
}

// Three rounds differ only in where the right code is stored: nowhere, under the user's key, then
// under the machine's key too. Only the last one fills in the stored address and phone. Each round
// needs a new wizard, because the recall happens in FormCreate.
TEST_F(WizardPages, RegistrationRecallNeedsTheMachineCodeUnderTheMachineKey) {
  // Learn this machine's code from a first wizard's view of it.
  Wizard& first = Make();
  first.FormCreate();
  machine_->WriteString(RegRoot::LocalMachine, kApp, "EMAIL", "jan@example.com");
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PUNU", "12345/6");
  machine_->WriteString(RegRoot::CurrentUser, kApp, "MainCode", "wrong");
  machine_->WriteString(RegRoot::LocalMachine, kApp, "MainCode", "wrong");
  EXPECT_EQ(Make().FormCreate(), StartOutcome::Wizard);
  EXPECT_EQ(wizard_->Form().account.email, "");

  // The code is worked out from this machine and the same default settings that Make passes to its
  // wizards, so it is the one they should recognise.
  const std::string code = MachineCodeOf(*machine_, Settings::Defaults());
  machine_->WriteString(RegRoot::CurrentUser, kApp, "MainCode", code);
  Make().FormCreate();
  EXPECT_EQ(wizard_->Form().account.email, "");  // a match under the user's key fills nothing in
  machine_->WriteString(RegRoot::LocalMachine, kApp, "MainCode", code);
  Make().FormCreate();
  EXPECT_EQ(wizard_->Form().account.email, "jan@example.com");
  EXPECT_EQ(wizard_->Form().account.phone, "12345/6");
}

// The question is the only message shown, and the key must still be there afterwards. The second
// argument, /Repair, does not change the mode that the first one chose.
TEST_F(WizardPages, UninstallAnsweredNoEndsWithoutRemoving) {
  machine_->WriteString(RegRoot::LocalMachine, kApp, "Katalog", "C:\\Program Files\\Ostrel\\vantiqo\\");
  Wizard& w = Make({"UNINSTALL", "/Repair"});
  EXPECT_EQ(w.FormCreate(), StartOutcome::Ended);
  EXPECT_EQ(view_.messageIds, (std::vector<std::string>{"uninstall"}));
  EXPECT_TRUE(machine_->KeyExists(RegRoot::LocalMachine, kApp));
  EXPECT_TRUE(view_.closed);
}

// The match is exact in case: a lower-case uninstall is not a mode, so the wizard starts normally
// and asks nothing.
TEST_F(WizardPages, OnlyTheExactFirstArgumentSelectsAMode) {
  Wizard& w = Make({"uninstall"});
  EXPECT_EQ(w.FormCreate(), StartOutcome::Wizard);
  EXPECT_TRUE(view_.messageIds.empty());
  EXPECT_FALSE(w.Form().RepairMode);
}

TEST_F(WizardPages, DiagnosticKeyAndLogButtons) {
  Wizard& w = Make();
  // Key code 84 is the T key. Each of the two flags alone leaves the button hidden; both must be
  // set.
  w.FormKeyDown(84, true, false);
  w.FormKeyDown(84, false, true);
  EXPECT_FALSE(w.Control("Button1").visible);
  w.FormKeyDown(84, true, true);
  EXPECT_TRUE(w.Control("Button1").visible);
  EXPECT_TRUE(w.Control("test").visible);
  w.Button1Click();
  EXPECT_EQ(view_.updateNoticeShown, 1);
  EXPECT_TRUE(w.Control("Memo4").visible);
  EXPECT_TRUE(w.Control("Button3").visible);
  EXPECT_EQ(w.Control("Memo4").height, kWindowHeight - 65);
  w.Button3Click();  // cancelled: nothing saved
  const auto file = root_ / "saved.log";
  view_.board.Always(dialog::kSaveFile, DialogAnswer::Path(file.string()));
  w.AddLogLine("Zakładam");
  w.Button3Click();
  EXPECT_TRUE(std::filesystem::exists(file));
  // Button1 works as a toggle: its first click showed the log and its save button, and this second
  // one hides them again.
  w.Button1Click();
  EXPECT_FALSE(w.Control("Memo4").visible);
  EXPECT_FALSE(w.Control("Button3").visible);
}

// The picked folder gives the same result with or without its closing backslash, so the separator
// is never doubled or lost. A picker that returns no path leaves the folder typed before it
// untouched.
TEST_F(WizardPages, FolderPickerAppendsTheProductFolder) {
  Wizard& w = Make();
  view_.board.Always(dialog::kFolderPicker, DialogAnswer::Path("D:\\Apps\\"));
  w.Image3Click();
  EXPECT_EQ(w.Form().folders.installFolder, "D:\\Apps\\vantiqo\\");
  view_.board.Always(dialog::kFolderPicker, DialogAnswer::Path("D:\\Apps"));
  w.Image3Click();
  EXPECT_EQ(w.Form().folders.installFolder, "D:\\Apps\\vantiqo\\");
  view_.board.Always(dialog::kFolderPicker, DialogAnswer::Path(std::nullopt));
  w.TextEdited("KatalogEXE", "E:\\x\\");
  w.Image3Click();
  EXPECT_EQ(w.Form().folders.installFolder, "E:\\x\\");
}

const char* kInternet = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

TEST_F(WizardPages, ReadSystemProxyForms) {
  struct Case {
    int enable;
    const char* server;
    bool found;
    const char* host;
    int port;
  } cases[] = {
      {1, "proxy.lan:3128", true, "proxy.lan", 3128},
      {1, "http://proxy.lan:8000", true, "proxy.lan", 8000},
      {1, "proxy.lan", true, "proxy.lan", 8080},
      {1, "http=web.lan:80;https=secure.lan:443", true, "http=web.lan:80;https=secure.lan", 443},
      {1, "", true, "", 0},
      {0, "proxy.lan:3128", false, "", 0},
  };
  Wizard& w = Make();
  for (const auto& c : cases) {
    machine_->WriteInteger(RegRoot::CurrentUser, kInternet, "ProxyEnable", c.enable);
    machine_->WriteString(RegRoot::CurrentUser, kInternet, "ProxyServer", c.server);
    std::string host;
    int port = 0;
    EXPECT_EQ(w.ReadSystemProxy(host, port), c.found) << c.server;
    // Host and port are compared only when a proxy was found; with ProxyEnable at 0 the test asks
    // nothing of them.
    if (c.found) {
      EXPECT_EQ(host, c.host) << c.server;
      EXPECT_EQ(port, c.port) << c.server;
    }
  }
}

TEST_F(WizardPages, ProxyBoxFillsFromWindowsAndEmptiesWhenUnticked) {
  Wizard& w = Make();
  machine_->WriteInteger(RegRoot::CurrentUser, kInternet, "ProxyEnable", 0);
  w.CheckToggled("cbProxy", true);
  EXPECT_TRUE(w.Control("edtProxy").enabled);
  EXPECT_EQ(w.Form().proxy.host, "");
  w.TextEdited("edtProxy", "typed");
  w.TextEdited("edtPort", "1");
  // Unticking empties what the user typed, so the later tick starts from blank fields and the
  // values it shows can only come from Windows' settings.
  w.CheckToggled("cbProxy", false);
  EXPECT_EQ(w.Form().proxy.host, "");
  EXPECT_EQ(w.Form().proxy.portText, "");
  EXPECT_FALSE(w.Control("edtPort").enabled);
  EXPECT_EQ(view_.Control("edtPort").background, Colour::Grey);
  machine_->WriteInteger(RegRoot::CurrentUser, kInternet, "ProxyEnable", 1);
  machine_->WriteString(RegRoot::CurrentUser, kInternet, "ProxyServer", "win.lan:81");
  w.CheckToggled("cbProxy", true);
  EXPECT_EQ(w.Form().proxy.host, "win.lan");
  EXPECT_EQ(w.Form().proxy.portText, "81");
}

// The stored values are looked at only after the walk through the account and folder pages to the
// connection page. The box must then be ticked and its field enabled, without any click on
// cbProxy.
TEST_F(WizardPages, EarlierProxyIsPrefilledOnTheConnectionPage) {
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PE", "1");
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PA", "stored.lan");
  machine_->WriteString(RegRoot::LocalMachine, kApp, "PP", "3128");
  machine_->WriteInteger(RegRoot::CurrentUser, kInternet, "ProxyEnable", 0);
  Wizard& w = Make();
  w.FormCreate();
  TypeEmail("jan@example.com", "jan@example.com");
  w.CheckToggled("cbAdv", true);
  w.InstallButonClick();
  w.Dalej1Click();
  EXPECT_TRUE(w.Form().proxy.useProxy);
  EXPECT_EQ(w.Form().proxy.host, "stored.lan");
  EXPECT_EQ(w.Form().proxy.portText, "3128");
  EXPECT_TRUE(w.Control("edtProxy").enabled);

  // With Windows' proxy on, ticking the box replaces the stored values.
  machine_->WriteInteger(RegRoot::CurrentUser, kInternet, "ProxyEnable", 1);
  // The stored proxy is still in the registry for this second wizard, so win.lan and 81 show that
  // Windows' values win over stored.lan and 3128.
  machine_->WriteString(RegRoot::CurrentUser, kInternet, "ProxyServer", "win.lan:81");
  Wizard& again = Make();
  again.FormCreate();
  TypeEmail("jan@example.com", "jan@example.com");
  again.CheckToggled("cbAdv", true);
  again.InstallButonClick();
  again.Dalej1Click();
  EXPECT_EQ(again.Form().proxy.host, "win.lan");
  EXPECT_EQ(again.Form().proxy.portText, "81");
}

}  // namespace
}  // namespace vq::test
