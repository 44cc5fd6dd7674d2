/*
 * Decodes embedded PNG bytes anew on each call; bytes that do not decode leave a null pixmap,
 * which callers receive without an error.
 */
#include "wizard/qt/pictures.h"

#include "wizard/qt/resource_file.h"

namespace vq::gui {

QPixmap Picture(const char* name) {
  QPixmap picture;
  picture.loadFromData(ResourceBytes(name), "PNG");
  return picture;
}

QPixmap RowPicture(int index) { return Picture(RowPictureFile(index).c_str()); }

QIcon RowIcon(int index) { return QIcon(RowPicture(index)); }

QPixmap BrandBanner() { return Picture("banner.png"); }
QPixmap NewProgramIcon() { return Picture(kNewProgramIcon); }

}  // namespace vq::gui
