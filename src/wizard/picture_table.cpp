/*
 * Finds the wizard's files in an embedded table by a linear search that stops at the entry with a
 * null name. The file list takes its arrow frames from RowPictureFile, so the names listed and the
 * names looked up cannot drift apart.
 */
#include "wizard/picture_table.h"

#include <cstdio>

#include "common/embedded_resource_table.h"
#include "install/wizard_view.h"

namespace vq::detail {
extern const EmbeddedResourceData kWizardResources[];
}  // namespace vq::detail

namespace vq::gui {

std::string_view WizardResource(std::string_view file) {
  for (const auto* r = detail::kWizardResources; r->name != nullptr; ++r) {
    if (file == r->name) return {reinterpret_cast<const char*>(r->bytes), r->size};
  }
  return {};
}

std::string RowPictureFile(int picture) {
  if (picture == kRowCross) return "cross.png";
  if (picture == kRowTick) return "tick.png";
  if (picture >= kRowFirstArrow && picture <= kRowLastArrow) {
    // The number is padded to two digits: 7 would give arrows_07.png, 13 characters and a
    // terminator in the 16 bytes.
    char name[16];
    std::snprintf(name, sizeof name, "arrows_%02d.png", picture);
    return name;
  }
  if (picture == kGreenPlus) return "plus.png";
  return "blank.png";
}

const std::vector<std::string>& WizardResourceFiles() {
  // Filled on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> files = [] {
    std::vector<std::string> all = {"banner.png", "left.png", "folder.png",    "blank.png",  "cross.png",
                                    "tick.png",   "plus.png", kNewProgramIcon, kLicenceText, kPrivacyText};
    for (int frame = kRowFirstArrow; frame <= kRowLastArrow; ++frame) all.push_back(RowPictureFile(frame));
    return all;
  }();
  return files;
}

}  // namespace vq::gui
