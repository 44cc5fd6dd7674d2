/*
 * Supplies the fixed design data from which the wizard's window and its state are built: controls,
 * menu items, colours, item texts and the name groups that page changes use. Four functions each
 * return the rows of some pages, and WizardControls joins them once, in order, and fills in the
 * label colour. Rows point to the item and status lists, which are function statics and so stay
 * valid for as long as the table is used. FindControlDesign searches the joined table, so its
 * pointers stay valid too.
 */
#include "install/controls.h"

namespace vq {

namespace {
// The offsets are added to the top in each row, so the first number is the place after the page
// has moved up: Dalej2 is written 271 + C, which is 621 at design and 271 once moved by -350.
constexpr int F = kFolderOffset;
constexpr int C = kConnectionOffset;
constexpr int E = kFinishOffset;

// Short rows fill ControlDesign by position, so a member added or moved in the struct shifts their
// values, and neighbouring numbers or flags can swap without a compile error. Rows that need the
// later members name them instead.
std::vector<ControlDesign> AccountPageRows() {
  using K = ControlKind;
  // The selected numbers are indexes into the item lists: 0 is "EUR" and 1 is "Europe". Reordering
  // either list changes what is chosen at the start.
  return {
      // Brand pictures first, so every label paints in front of them.
      {ctl::Image1, K::Picture, "", 95, 2, 506, 67, true, true, kPlain, "", false, "banner.png"},
      {ctl::Image2, K::Picture, "", 5, 62, 85, 200, true, true, kPlain, "", false, "left.png"},
      // Account page.
      {ctl::lblPP, K::LinkLabel, "Privacy policy", 417, 71, 0, 0, true, true, kUnderline, "", false, "", true,
       KeyFilter::None, false, Colour::Cyan},
      {ctl::Label15, K::Label, "Email:", 116, 93, 0, 0, true, true},
      {ctl::edtMail, K::Edit, "", 206, 90, 297, 24, true, true, kBold, "Field required", false, "", false,
       KeyFilter::Proxy},
      {ctl::Label16, K::Label, "Retype email:", 116, 119, 0, 0, true, true},
      {ctl::edtPassword, K::Edit, "", 206, 116, 297, 24, true, true, kBold, "Field required", false, "",
       false, KeyFilter::Proxy},
      {ctl::lblReType, K::Label, "Base currency:", 116, 147, 0, 0, true, true},
      {.name = ctl::cbCUR,
       .kind = K::ComboBox,
       .text = "EUR",
       .left = 206,
       .top = 142,
       .width = 60,
       .height = 24,
       .visible = true,
       .enabled = true,
       .items = &CurrencyItems(),
       .selected = 0,
       .visibleItems = 12},
      {.name = ctl::rgRegion,
       .kind = K::RadioGroup,
       .text = "Select your region",
       .left = 206,
       .top = 168,
       .width = 140,
       .height = 82,
       .visible = true,
       .enabled = true,
       .items = &RegionItems(),
       .selected = 1},
      {ctl::cbAdv, K::CheckBox, "", 206, 252, 17, 17, true, true},
      {ctl::Label1, K::Label, "Advanced installation (folders, shortcuts, proxy)", 227, 253, 0, 0, true, true,
       kPlain, "", false, "", true},
      {ctl::ExitButton, K::Button, "Cancel", 7, 271, 75, 25, true, true},
      {ctl::InstallButon, K::Button, "install >>>", 526, 271, 75, 25, true, true},
  };
}
// Folder page rows are marked visible although the page is not yet shown; their offset keeps them
// out of the way. The two page buttons are hidden and disabled as well, and have to be shown
// separately.
std::vector<ControlDesign> HiddenAndFolderPageRows() {
  using K = ControlKind;
  // Some hidden controls share space with account page ones: edtPass2 lies at 206, 142, just where
  // the currency box stands, so showing it would need a new place for one of them.
  return {
      // Hidden throughout: create-account option, second password, phone number.
      {ctl::cbCreate, K::CheckBox, "", 188, 70, 17, 17, false, true},
      {ctl::Label25, K::Label, "Create new account", 206, 70, 0, 0, false, true, kPlain, "", false, "", true},
      {ctl::edtPass2, K::Edit, "", 206, 142, 297, 24, false, true, kBold, "", false, "", false,
       KeyFilter::Proxy, true},
      {ctl::edtTel, K::Edit, "", 206, 200, 297, 24, false, true, kPlain, "", false, "", false,
       KeyFilter::Phone},
      {ctl::cbLanguage, K::ComboBox, "", 206, 40, 100, 24, false, true},
      // Folder page, 225 below its place.
      {ctl::Label24, K::Label, "Create shortcuts", 126, 88 + F, 0, 0, true, true, kBold},
      {ctl::cbpulpit, K::CheckBox, "", 142, 108 + F, 17, 17, true, true, kPlain, "", true},
      {ctl::Label21, K::Label, "Create VQ shortcut on the Desktop", 176, 109 + F, 0, 0, true, true},
      {ctl::cbstart, K::CheckBox, "", 142, 124 + F, 17, 17, true, true, kPlain, "", true},
      {ctl::Label22, K::Label, "Create VQ shortuct in Start Menu", 176, 126 + F, 0, 0, true, true},
      {ctl::cbfast, K::CheckBox, "", 142, 140 + F, 17, 17, true, true, kPlain, "", true},
      {ctl::Label23, K::Label, "Create VQ shortuct on Taskbar", 176, 143 + F, 0, 0, true, true},
      {ctl::Label19, K::Label, "Installation folder:", 126, 162 + F, 0, 0, true, true, kBold},
      {ctl::KatalogEXE, K::Edit, "", 142, 182 + F, 321, 21, true, true},
      {ctl::Image3, K::Picture, "", 469, 186 + F, 18, 18, true, true, kPlain, "", false, "folder.png", true},
      {ctl::wstecz1, K::Button, "<<< back", 445, 271 + F, 75, 25, false, false},
      {ctl::Dalej1, K::Button, "next >>>", 526, 271 + F, 75, 25, false, false},
  };
}
// The proxy and port edits start disabled and grey to match the unticked cbProxy.
// Wizard::cbProxyClick switches the same two properties, so a change of the starting tick has to
// change these rows too.
std::vector<ControlDesign> ConnectionAndGroupPageRows() {
  using K = ControlKind;
  // The group list has the same place and size as the download list of the next function (95, 71,
  // 506 by 147), so one must be hidden before the other is shown.
  return {
      // Connection page, 350 below its place.
      {ctl::Label27, K::Label, "Connection settings", 126, 91 + C, 0, 0, true, true, kBold},
      {ctl::cbProxy, K::CheckBox, "", 142, 111 + C, 17, 17, true, true},
      {ctl::Label26, K::Label, "use proxy server", 176, 112 + C, 0, 0, true, true},
      {ctl::Label28, K::Label, "Proxy:", 126, 135 + C, 0, 0, true, true},
      {ctl::edtProxy, K::Edit, "", 171, 132 + C, 287, 23, true, false, kPlain, "", false, "", false,
       KeyFilter::Proxy, false, Colour::Default, Colour::Grey},
      {ctl::Label29, K::Label, "Port:", 126, 164 + C, 0, 0, true, true},
      {ctl::edtPort, K::Edit, "", 171, 161 + C, 287, 23, true, false, kPlain, "", false, "", false,
       KeyFilter::Proxy, false, Colour::Default, Colour::Grey},
      {ctl::wstecz2, K::Button, "<<< back", 444, 271 + C, 75, 25, false, false},
      {ctl::Dalej2, K::Button, "next >>>", 526, 271 + C, 75, 25, false, false},
      // Working display.
      {ctl::lblPobieram, K::Label, "", 95, 228, 401, 0, false, true, kItalic},
      {ctl::Progress, K::ProgressBar, "", 95, 273, 506, 18, false, true},
      // Group page.
      {.name = ctl::ListaInwestycji,
       .kind = K::ListView,
       .text = "",
       .left = 95,
       .top = 71,
       .width = 506,
       .height = 147,
       .visible = false,
       .enabled = true,
       .columns = {{"", 22}, {"Select groups to download / update", 309}}},
      {ctl::SuggestBtn, K::Button, "Suggest other funds", 445, 220, 156, 22, false, true, kPlain, "", false,
       "plus.png"},
      {ctl::Dalej3, K::Button, "next >>>", 526, 271 + E, 75, 25, false, false},
  };
}
// Column numbers count from 0 with the picture column first, so statusColumn 2 is "Status", the
// 100 wide one. Adding a column before it means raising that number.
std::vector<ControlDesign> FinishPageAndDiagnosticRows() {
  using K = ControlKind;
  // The log memo starts at the top left corner and is 611 by 260, the window height less 65, which
  // leaves the button row at 271 uncovered.
  return {
      // Download page.
      {.name = ctl::Pobieram,
       .kind = K::ListView,
       .text = "",
       .left = 95,
       .top = 71,
       .width = 506,
       .height = 147,
       .visible = false,
       .enabled = true,
       .columns = {{"", 20}, {"Name", 150}, {"Status", 100}},
       .statusColumn = 2,
       .statuses = &DownloadStatuses()},
      // Finish page, 450 below its place.
      {ctl::lbl1, K::Label, "Installation successful!", 102, 98 + E, 0, 0, true, true},
      {ctl::lbl2, K::Label, "Attention, program requires Internet connection.", 102, 124 + E, 0, 0, true,
       true},
      {ctl::lbl3, K::Label, "Please assure the right firewall set.", 102, 150 + E, 0, 0, true, true},
      {ctl::lbl4, K::Label, "Thank you for choosing Vantiqo software.", 102, 190 + E, 0, 0, true, true},
      {ctl::cbRun, K::CheckBox, "", 108, 242 + E, 17, 17, true, true, kPlain, "", true},
      {ctl::lblRun, K::Label, "Start Vantiqo ", 142, 242 + E, 0, 0, true, true, kItalic, "", false, "", true},
      {ctl::Dalej4, K::Button, "close", 526, 271 + E, 75, 25, false, false},
      // Diagnostics.
      {ctl::test, K::Label, "install_test.php", 382, 276, 0, 0, false, true},
      {ctl::Button1, K::Button, "Pokaz log", 206, 271, 75, 25, false, true},
      {ctl::Button3, K::Button, "Zapisz log", 283, 271, 75, 25, false, true},
      {ctl::Memo4, K::Memo, "", 0, 0, kWindowWidth, kWindowHeight - 65, false, true},
  };
}

}  // namespace

const std::vector<ControlDesign>& WizardControls() {
  // Built on the first call and constant afterwards; C++ runs the initialiser of a local static
  // once even when threads arrive together. The rows never move again, so callers may keep
  // pointers to them.
  static const std::vector<ControlDesign> controls = [] {
    std::vector<ControlDesign> table;
    // The order of the four functions decides the order of the table, and with it creation and
    // painting, so the pictures in the first part must stay ahead of the labels.
    for (auto part : {AccountPageRows, HiddenAndFolderPageRows, ConnectionAndGroupPageRows,
                      FinishPageAndDiagnosticRows}) {
      for (auto& row : part()) table.push_back(std::move(row));
    }
    // Labels are white on the gradient unless the row says otherwise.
    for (auto& design : table) {
      // A Label row therefore cannot ask for the platform's own colour, because Default is turned
      // into white. LinkLabel is a separate kind and keeps its colour, as lblPP does with cyan.
      if (design.kind == ControlKind::Label && design.textColour == Colour::Default)
        design.textColour = Colour::White;
    }
    return table;
  }();
  return controls;
}

// Each item names its owner by control name, here the group list for both. The last number is the
// row picture shown beside the text, 1 for selecting and 0 for deselecting.
const std::vector<MenuItemDesign>& WizardMenuItems() {
  static const std::vector<MenuItemDesign> items = {
      {ctl::Zaznaczwszystko1, ctl::ListaInwestycji, "Select all", 1},
      {ctl::Odznaczwszystko1, ctl::ListaInwestycji, "Deselect all", 0},
  };
  return items;
}

std::optional<Rgb> ColourValue(Colour colour) {
  switch (colour) {
    case Colour::White:
      return Rgb{255, 255, 255};
    case Colour::Red:
      return Rgb{255, 0, 0};
    case Colour::Grey:
      return Rgb{192, 192, 192};
    case Colour::Cyan:
      return Rgb{0, 255, 255};
    case Colour::Default:
      // Default leaves the switch and gives an empty result, so a caller must check for a value
      // before using the numbers. A colour without a case of its own would end the same way.
      break;
  }
  return std::nullopt;
}

const ControlDesign* FindControlDesign(std::string_view name) {
  for (const auto& c : WizardControls()) {
    // Comparing with a string_view compares the characters, not the pointers, so a name from
    // elsewhere matches too. The case of letters counts.
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The order is not strictly alphabetical, and "USD" stands at index 1 and again at 36, so the text
// alone does not tell which index was chosen. "EUR" must stay first, because the currency row
// selects item 0 and carries that text.
const std::vector<std::string>& CurrencyItems() {
  static const std::vector<std::string> items = {
      "EUR", "USD", "AUD", "BGN", "BRL", "CAD", "CHF", "CLP", "CNY", "CZK", "DKK", "GBP", "HKD",
      "HRK", "HUF", "IDR", "ILS", "INR", "ISK", "KRW", "JPY", "LTL", "LVL", "MXN", "MYR", "NOK",
      "NZD", "PHP", "PLN", "RON", "RUB", "SEK", "SGD", "THB", "TRY", "UAH", "USD", "XDR", "ZAR"};
  return items;
}

const std::vector<std::string>& RegionItems() {
  static const std::vector<std::string> items = {"USA", "Europe", "India", "Other"};
  return items;
}

// "Downloading..." and "Downloading" are two separate entries, so comparisons must use the whole
// text, dots included.
const std::vector<std::string>& DownloadStatuses() {
  static const std::vector<std::string> statuses = {"waiting...", "Downloading...", "Downloading",
                                                    "Decompressing...", "Finished"};
  return statuses;
}

// Includes controls that are already hidden at design, such as edtPass2 and edtTel, so hiding the
// group also covers them if they were shown. ExitButton, InstallButon and the brand pictures are
// not in it and need their own handling.
const std::vector<std::string>& AccountPageControls() {
  static const std::vector<std::string> names = {
      ctl::cbCUR,       ctl::Label1,   ctl::Label15,   ctl::Label16, ctl::edtMail,
      ctl::edtPassword, ctl::edtPass2, ctl::lblReType, ctl::Label25, ctl::cbCreate,
      ctl::lblPP,       ctl::edtTel,   ctl::cbAdv,     ctl::rgRegion};
  return names;
}

// Moving the group by -225 brings KatalogEXE from 407 to 182. The page's buttons wstecz1 and
// Dalej1 are not listed, so ControlBoard::MoveAll with these names leaves them where they are.
const std::vector<std::string>& FolderPageControls() {
  static const std::vector<std::string> names = {ctl::Label19,    ctl::Label21,  ctl::Label22, ctl::Label23,
                                                 ctl::Label24,    ctl::cbpulpit, ctl::cbstart, ctl::cbfast,
                                                 ctl::KatalogEXE, ctl::Image3};
  return names;
}

// Here too the page buttons, wstecz2 and Dalej2, are left out. A new control on this page must be
// added to this list as well as to the table, or it stays 350 too low when the others move.
const std::vector<std::string>& ConnectionPageControls() {
  static const std::vector<std::string> names = {ctl::Label26,  ctl::Label27, ctl::Label28, ctl::Label29,
                                                 ctl::edtProxy, ctl::edtPort, ctl::cbProxy};
  return names;
}

}  // namespace vq
