#pragma once
// The wizard's pictures as Qt pixmaps, loaded from the files of the picture
// table (wizard/picture_table.h) that the build embeds.
#include <QIcon>
#include <QPixmap>

#include "install/wizard_view.h"
#include "wizard/picture_table.h"

namespace vq::gui {

// Row pictures of the two lists (a RowPicture), and kGreenPlus.
inline constexpr int kFirstArrowFrame = kRowFirstArrow;
inline constexpr int kLastArrowFrame = kRowLastArrow;
QPixmap RowPicture(int index);
QIcon RowIcon(int index);

// A picture of the control table by its file ("banner.png", "folder.png", ...).
QPixmap Picture(const char* name);

QPixmap BrandBanner();     // 506 x 67
QPixmap NewProgramIcon();  // 124 x 116

}  // namespace vq::gui
