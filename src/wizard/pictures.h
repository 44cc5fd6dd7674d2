#pragma once
// The wizard's pictures, drawn for this product (resources/wizard).
#include <QIcon>
#include <QPixmap>

namespace vq::gui {

// Row pictures of the two lists: 0 red cross, 1 green tick, 2 blank,
// 3..25 rotating-arrow frames; 27 the green plus of "Suggest other funds".
inline constexpr int kFirstArrowFrame = 3;
inline constexpr int kLastArrowFrame = 25;
inline constexpr int kGreenPlus = 27;
QPixmap RowPicture(int index);
QIcon RowIcon(int index);

// A picture of the control table by its name ("banner.png", "folder.png", ...).
QPixmap Picture(const char* name);

QPixmap BrandBanner();     // 506 x 67
QPixmap LeftPicture();     // 85 x 200
QPixmap FolderPicture();   // 18 x 18
QPixmap NewProgramIcon();  // 124 x 116

// The HTML texts of the licence agreement and the privacy policy.
QString LicenceHtml();
QString PrivacyHtml();

}  // namespace vq::gui
