/*
 * Loads pictures and HTML texts from Qt's resources under ":/wizard/". The accessors differ just
 * in the file name they hand to Load or LoadText, directly or through RowPicture.
 */
#include "wizard/pictures.h"

#include <QFile>

namespace vq::gui {

namespace {
// An unknown name gives a null pixmap, not an error.
QPixmap Load(const QString& name) { return QPixmap(QStringLiteral(":/wizard/") + name); }

QString LoadText(const QString& name) {
  QFile file(QStringLiteral(":/wizard/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}
}  // namespace

QPixmap RowPicture(int index) {
  if (index == 0) return Load(QStringLiteral("cross.png"));
  if (index == 1) return Load(QStringLiteral("tick.png"));
  // Two digits, zero-filled: frame 3 is arrows_03.png, frame 25 arrows_25.png.
  if (index >= kFirstArrowFrame && index <= kLastArrowFrame)
    return Load(QStringLiteral("arrows_%1.png").arg(index, 2, 10, QLatin1Char('0')));
  if (index == kGreenPlus) return Load(QStringLiteral("plus.png"));
  // Index 2 ends here, and so does a number without a picture, such as 26 or -1.
  return Load(QStringLiteral("blank.png"));
}

QIcon RowIcon(int index) { return QIcon(RowPicture(index)); }

QPixmap Picture(const char* name) { return Load(QString::fromUtf8(name)); }

QPixmap BrandBanner() { return Load(QStringLiteral("banner.png")); }
QPixmap LeftPicture() { return Load(QStringLiteral("left.png")); }
QPixmap FolderPicture() { return Load(QStringLiteral("folder.png")); }
QPixmap NewProgramIcon() { return Load(QStringLiteral("new_icon.png")); }

QString LicenceHtml() { return LoadText(QStringLiteral("licence.html")); }
QString PrivacyHtml() { return LoadText(QStringLiteral("privacy.html")); }

}  // namespace vq::gui
