#pragma once
// Every picture and text a window of the wizard shows, by the file name under
// resources/wizard that the control table and the dialogs use; the build
// embeds exactly these files (the list in src/wizard/CMakeLists.txt).
#include <string>
#include <string_view>
#include <vector>

namespace vq::gui {

// "Suggest other funds"'s green plus, beside the RowPicture values.
inline constexpr int kGreenPlus = 27;

// The file of a row picture (a RowPicture, or kGreenPlus); blank for any other.
std::string RowPictureFile(int picture);

// Every file of the list, pictures and the two HTML texts.
const std::vector<std::string>& WizardResourceFiles();
// The embedded bytes of a file of the list; empty for any other name.
std::string_view WizardResource(std::string_view file);

inline constexpr char kLicenceText[] = "licence.html";
inline constexpr char kPrivacyText[] = "privacy.html";
inline constexpr char kNewProgramIcon[] = "new_icon.png";

}  // namespace vq::gui
