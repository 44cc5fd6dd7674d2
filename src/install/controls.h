#pragma once
// The one table of the wizard's controls: kind, text and design place. Page
// controls lie below the visible area at their design offsets (folder page
// +225, connection page +350, finish page +450) until a page moves them up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

enum class ControlKind {
  Label, LinkLabel, Edit, ComboBox, RadioGroup, CheckBox, Button, Picture, ListView, ProgressBar, Memo
};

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
  bool checked = false;  // check boxes ticked at design
};

// Every control of the window, in creation order.
const std::vector<ControlDesign>& WizardControls();
const ControlDesign* FindControlDesign(std::string_view name);

// The 39 items of the base currency box, in order ("USD" stands twice).
const std::vector<std::string>& CurrencyItems();
// Items of the region group: "USA", "Europe", "India", "Other".
const std::vector<std::string>& RegionItems();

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
