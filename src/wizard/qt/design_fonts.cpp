/*
 * Registers the design's font files with Qt and shrinks a widget's font until a text fits a given
 * width.
 */
#include "wizard/qt/design_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>

namespace vq::gui {

namespace {
// Debian's fonts-wine draws these to the metrics of the originals.
constexpr const char* kWineFontFolder = "/usr/share/wine/fonts/";
constexpr const char* kDesignFontFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};
constexpr int kSmallestPixelSize = 8;
}  // namespace

void LoadDesignFonts() {
  // The static's initialiser runs once; later calls do nothing.
  static const bool loaded = [] {
    for (const char* file : kDesignFontFiles) {
      const QString path = QString::fromLatin1(kWineFontFolder) + QString::fromLatin1(file);
      if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
    }
    return true;
  }();
  (void)loaded;
}

bool FitFontToWidth(QWidget* widget, const QString& text, int width) {
  QFont font = widget->font();
  if (QFontMetrics(font).horizontalAdvance(text) <= width) return true;
  // QFontInfo gives the real pixel size even for a font set in points, where QFont::pixelSize() is
  // -1.
  int size = QFontInfo(font).pixelSize();
  while (QFontMetrics(font).horizontalAdvance(text) > width) {
    // Giving up comes before setFont, so a text too wide even at 8 pixels leaves the widget's font
    // as it was.
    if (size <= kSmallestPixelSize) return false;
    font.setPixelSize(--size);
  }
  widget->setFont(font);
  return true;
}

}  // namespace vq::gui
