#include "install/controls.h"

namespace vq {

namespace {
constexpr int F = kFolderOffset;
constexpr int C = kConnectionOffset;
constexpr int E = kFinishOffset;
}  // namespace

const std::vector<ControlDesign>& WizardControls() {
  using K = ControlKind;
  static const std::vector<ControlDesign> controls = {
      // Account page.
      {"lblPP", K::LinkLabel, "Privacy policy", 417, 71, 0, 0, true, true, kUnderline},
      {"Label15", K::Label, "Email:", 116, 93, 0, 0, true, true},
      {"edtMail", K::Edit, "", 206, 90, 297, 24, true, true, kBold, "Field required"},
      {"Label16", K::Label, "Retype email:", 116, 119, 0, 0, true, true},
      {"edtPassword", K::Edit, "", 206, 116, 297, 24, true, true, kBold, "Field required"},
      {"lblReType", K::Label, "Base currency:", 116, 147, 0, 0, true, true},
      {"cbCUR", K::ComboBox, "EUR", 206, 142, 60, 24, true, true},
      {"rgRegion", K::RadioGroup, "Select your region", 206, 168, 140, 82, true, true},
      {"cbAdv", K::CheckBox, "", 206, 252, 17, 17, true, true},
      {"Label1", K::Label, "Advanced installation (folders, shortcuts, proxy)", 227, 253, 0, 0, true, true},
      {"ExitButton", K::Button, "Cancel", 7, 271, 75, 25, true, true},
      {"InstallButon", K::Button, "install >>>", 526, 271, 75, 25, true, true},
      // Hidden throughout: create-account option, second password, phone number.
      {"cbCreate", K::CheckBox, "", 188, 70, 17, 17, false, true},
      {"Label25", K::Label, "Create new account", 206, 70, 0, 0, false, true},
      {"edtPass2", K::Edit, "", 206, 142, 297, 24, false, true, kBold},
      {"edtTel", K::Edit, "", 206, 200, 297, 24, false, true},
      {"cbLanguage", K::ComboBox, "", 206, 40, 100, 24, false, true},
      // Folder page, 225 below its place.
      {"Label24", K::Label, "Create shortcuts", 126, 88 + F, 0, 0, true, true, kBold},
      {"cbpulpit", K::CheckBox, "", 142, 108 + F, 17, 17, true, true, kPlain, "", true},
      {"Label21", K::Label, "Create VQ shortcut on the Desktop", 176, 109 + F, 0, 0, true, true},
      {"cbstart", K::CheckBox, "", 142, 124 + F, 17, 17, true, true, kPlain, "", true},
      {"Label22", K::Label, "Create VQ shortuct in Start Menu", 176, 126 + F, 0, 0, true, true},
      {"cbfast", K::CheckBox, "", 142, 140 + F, 17, 17, true, true, kPlain, "", true},
      {"Label23", K::Label, "Create VQ shortuct on Taskbar", 176, 143 + F, 0, 0, true, true},
      {"Label19", K::Label, "Installation folder:", 126, 162 + F, 0, 0, true, true, kBold},
      {"KatalogEXE", K::Edit, "", 142, 182 + F, 321, 21, true, true},
      {"Image3", K::Picture, "", 469, 186 + F, 18, 18, true, true},
      {"wstecz1", K::Button, "<<< back", 445, 271 + F, 75, 25, false, false},
      {"Dalej1", K::Button, "next >>>", 526, 271 + F, 75, 25, false, false},
      // Connection page, 350 below its place.
      {"Label27", K::Label, "Connection settings", 126, 91 + C, 0, 0, true, true, kBold},
      {"cbProxy", K::CheckBox, "", 142, 111 + C, 17, 17, true, true},
      {"Label26", K::Label, "use proxy server", 176, 112 + C, 0, 0, true, true},
      {"Label28", K::Label, "Proxy:", 126, 135 + C, 0, 0, true, true},
      {"edtProxy", K::Edit, "", 171, 132 + C, 287, 23, true, false},
      {"Label29", K::Label, "Port:", 126, 164 + C, 0, 0, true, true},
      {"edtPort", K::Edit, "", 171, 161 + C, 287, 23, true, false},
      {"wstecz2", K::Button, "<<< back", 444, 271 + C, 75, 25, false, false},
      {"Dalej2", K::Button, "next >>>", 526, 271 + C, 75, 25, false, false},
      // Working display.
      {"lblPobieram", K::Label, "", 95, 228, 401, 0, false, true, kItalic},
      {"Progress", K::ProgressBar, "", 95, 273, 506, 18, false, true},
      // Group page.
      {"ListaInwestycji", K::ListView, "", 95, 71, 506, 147, false, true},
      {"SuggestBtn", K::Button, "Suggest other funds", 445, 220, 156, 22, false, true},
      {"Dalej3", K::Button, "next >>>", 526, 271 + E, 75, 25, false, false},
      // Download page.
      {"Pobieram", K::ListView, "", 95, 71, 506, 147, false, true},
      // Finish page, 450 below its place.
      {"lbl1", K::Label, "Installation successful!", 102, 98 + E, 0, 0, true, true},
      {"lbl2", K::Label, "Attention, program requires Internet connection.", 102, 124 + E, 0, 0, true, true},
      {"lbl3", K::Label, "Please assure the right firewall set.", 102, 150 + E, 0, 0, true, true},
      {"lbl4", K::Label, "Thank you for choosing Vantiqo software.", 102, 190 + E, 0, 0, true, true},
      {"cbRun", K::CheckBox, "", 108, 242 + E, 17, 17, true, true, kPlain, "", true},
      {"lblRun", K::Label, "Start Vantiqo ", 142, 242 + E, 0, 0, true, true, kItalic},
      {"Dalej4", K::Button, "close", 526, 271 + E, 75, 25, false, false},
      // Diagnostics.
      {"test", K::Label, "install_test.php", 382, 276, 0, 0, false, true},
      {"Button1", K::Button, "Pokaz log", 206, 271, 75, 25, false, true},
      {"Button3", K::Button, "Zapisz log", 283, 271, 75, 25, false, true},
      {"Memo4", K::Memo, "", 0, 0, kWindowWidth, kWindowHeight - 65, false, true},
  };
  return controls;
}

const ControlDesign* FindControlDesign(std::string_view name) {
  for (const auto& c : WizardControls()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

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

const std::vector<std::string>& FolderPageControls() {
  static const std::vector<std::string> names = {"Label19", "Label21", "Label22", "Label23", "Label24",
                                                 "cbpulpit", "cbstart", "cbfast", "KatalogEXE", "Image3"};
  return names;
}

const std::vector<std::string>& ConnectionPageControls() {
  static const std::vector<std::string> names = {"Label26", "Label27", "Label28", "Label29",
                                                 "edtProxy", "edtPort", "cbProxy"};
  return names;
}

}  // namespace vq
