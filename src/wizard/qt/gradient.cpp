/*
 * Fills horizontal bands from black to pure blue shades, skipping empty ones and handing the
 * painter back in the state it came in.
 */
#include "wizard/qt/gradient.h"

#include <QPainter>

namespace vq::gui {

void PaintGradient(QPainter& painter, int width, int height) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const auto& band : GradientBands(height)) {
    if (band.bottom <= band.top) continue;
    const QColor colour(0, 0, band.blue);
    painter.fillRect(QRect(0, band.top, width, band.bottom - band.top), colour);
  }
  painter.restore();
}

}  // namespace vq::gui
