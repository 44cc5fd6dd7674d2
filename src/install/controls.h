#pragma once
// The one table of the wizard's controls: kind, text and design place. Page
// controls lie below the visible area at their design offsets (folder page
// +225, connection page +350, finish page +450) until a page moves them up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/wizard_view.h"

namespace vq {

enum class ControlKind {
  Label,
  LinkLabel,
  Edit,
  ComboBox,
  RadioGroup,
  CheckBox,
  Button,
  Picture,
  ListView,
  ProgressBar,
  Memo
};

// Which of the controller's key filters an edit's typed characters pass.
enum class KeyFilter {
  None,
  Proxy,  // edtProxyKeyPress: Enter is swallowed and moves the focus on
  Phone   // Edit4KeyPress: digits, "/" and Backspace
};

// A column of a list view: its title and design width.
struct ListColumn {
  const char* title;
  int width;
};

// A colour as red, green and blue (0..255).
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// The controls' names, as the window and the view address them. A name that
// is not one of these is a programming error (ControlBoard::At throws).
namespace ctl {
// Brand pictures, on every page.
inline constexpr char Image1[] = "Image1";  // the banner
inline constexpr char Image2[] = "Image2";  // the left-hand picture
// Account page.
inline constexpr char lblPP[] = "lblPP";  // "Privacy policy"
inline constexpr char Label15[] = "Label15";
inline constexpr char edtMail[] = "edtMail";
inline constexpr char Label16[] = "Label16";
inline constexpr char edtPassword[] = "edtPassword";  // the retyped e-mail, despite its name
inline constexpr char lblReType[] = "lblReType";      // "Base currency:", despite its name
inline constexpr char cbCUR[] = "cbCUR";
inline constexpr char rgRegion[] = "rgRegion";
inline constexpr char cbAdv[] = "cbAdv";
inline constexpr char Label1[] = "Label1";
inline constexpr char ExitButton[] = "ExitButton";
inline constexpr char InstallButon[] = "InstallButon";  // misspelt on purpose: the kept code name
// Hidden throughout.
inline constexpr char cbCreate[] = "cbCreate";
inline constexpr char Label25[] = "Label25";
inline constexpr char edtPass2[] = "edtPass2";
inline constexpr char edtTel[] = "edtTel";
inline constexpr char cbLanguage[] = "cbLanguage";
// Folder page.
inline constexpr char Label24[] = "Label24";
inline constexpr char cbpulpit[] = "cbpulpit";  // desktop shortcut
inline constexpr char Label21[] = "Label21";
inline constexpr char cbstart[] = "cbstart";  // Start Menu shortcut
inline constexpr char Label22[] = "Label22";
inline constexpr char cbfast[] = "cbfast";  // taskbar shortcut
inline constexpr char Label23[] = "Label23";
inline constexpr char Label19[] = "Label19";
inline constexpr char KatalogEXE[] = "KatalogEXE";  // the installation folder
inline constexpr char Image3[] = "Image3";          // the folder picture: browse
inline constexpr char wstecz1[] = "wstecz1";        // "back" 1
inline constexpr char Dalej1[] = "Dalej1";          // "next" 1
// Connection page.
inline constexpr char Label27[] = "Label27";
inline constexpr char cbProxy[] = "cbProxy";
inline constexpr char Label26[] = "Label26";
inline constexpr char Label28[] = "Label28";
inline constexpr char edtProxy[] = "edtProxy";
inline constexpr char Label29[] = "Label29";
inline constexpr char edtPort[] = "edtPort";
inline constexpr char wstecz2[] = "wstecz2";
inline constexpr char Dalej2[] = "Dalej2";
// Working display.
inline constexpr char lblPobieram[] = "lblPobieram";  // the status line ("downloading")
inline constexpr char Progress[] = "Progress";
// Group page and its list's popup menu (the menu items are no controls of the table).
inline constexpr char ListaInwestycji[] = "ListaInwestycji";  // the group list ("investment list")
inline constexpr char SuggestBtn[] = "SuggestBtn";
inline constexpr char Dalej3[] = "Dalej3";
inline constexpr char Zaznaczwszystko1[] = "Zaznaczwszystko1";  // "select all"
inline constexpr char Odznaczwszystko1[] = "Odznaczwszystko1";  // "deselect all"
// Download page.
inline constexpr char Pobieram[] = "Pobieram";  // the download list ("downloading")
// Finish page.
inline constexpr char lbl1[] = "lbl1";  // "Installation successful!" or the failure text
inline constexpr char lbl2[] = "lbl2";
inline constexpr char lbl3[] = "lbl3";
inline constexpr char lbl4[] = "lbl4";
inline constexpr char cbRun[] = "cbRun";
inline constexpr char lblRun[] = "lblRun";
inline constexpr char Dalej4[] = "Dalej4";  // "close"
// Diagnostics.
inline constexpr char test[] = "test";
inline constexpr char Button1[] = "Button1";  // "Pokaz log" ("show log")
inline constexpr char Button3[] = "Button3";  // "Zapisz log" ("save log")
inline constexpr char Memo4[] = "Memo4";      // the on-screen log
}  // namespace ctl

enum FontStyle : unsigned { kPlain = 0, kBold = 1, kItalic = 2, kUnderline = 4 };

struct ControlDesign {
  const char* name;
  ControlKind kind;
  const char* text;
  int left, top, width, height;  // design place; width/height 0 = natural size
  bool visible;
  bool enabled;
  unsigned font = kPlain;
  const char* tooltip = "";
  bool checked = false;      // check boxes ticked at design
  const char* picture = "";  // a picture's image, a button's icon (a name of WizardPictures())
  bool clickable = false;    // a label or picture that answers a click (buttons always do)
  KeyFilter keys = KeyFilter::None;
  bool password = false;  // an edit that echoes no characters
  Colour textColour = Colour::Default;
  Colour background = Colour::Default;
  const std::vector<std::string>* items = nullptr;     // a combo box's or radio group's items
  int selected = -1;                                   // the item selected at design
  int visibleItems = 0;                                // a combo box's rows before its list scrolls
  std::vector<ListColumn> columns = {};                // a list view's columns, the picture's first
  int statusColumn = -1;                               // the list column that shows a row's status
  const std::vector<std::string>* statuses = nullptr;  // every text that column shows, each whole
};

// A popup menu item: clicking it reports its name as a click.
struct MenuItemDesign {
  const char* name;
  const char* owner;  // the control whose context menu holds it
  const char* text;
  int picture;  // a row picture (ListRow::picture)
};

// Every control of the window, in creation order (which is also the
// painting order of controls that overlap, labels aside: they paint in front).
const std::vector<ControlDesign>& WizardControls();
const ControlDesign* FindControlDesign(std::string_view name);
// The group list's popup menu ("PopupMenu1"), in order.
const std::vector<MenuItemDesign>& WizardMenuItems();
inline constexpr char kGroupMenuName[] = "PopupMenu1";
// The design colours as RGB; nothing for Colour::Default (the platform's own).
std::optional<Rgb> ColourValue(Colour colour);
// The control painted in front of every other (the on-screen log).
inline constexpr char kFrontControl[] = "Memo4";

// The 39 items of the base currency box, in order ("USD" stands twice).
const std::vector<std::string>& CurrencyItems();
// Items of the region group: "USA", "Europe", "India", "Other".
const std::vector<std::string>& RegionItems();

// Every status a row of the download list shows.
const std::vector<std::string>& DownloadStatuses();

// Controls hidden together when the account page gives way to the folder page.
const std::vector<std::string>& AccountPageControls();
// Controls moved together by the page changes.
const std::vector<std::string>& FolderPageControls();      // moved by 225
const std::vector<std::string>& ConnectionPageControls();  // moved by 350

inline constexpr int kFolderOffset = 225;
inline constexpr int kConnectionOffset = 350;
inline constexpr int kFinishOffset = 450;
inline constexpr int kWindowWidth = 611;
inline constexpr int kWindowHeight = 325;
// Where every "next >>>" and "close" appears: the install button's place.
inline constexpr int kNextLeft = 526;
inline constexpr int kNextTop = 271;

}  // namespace vq
