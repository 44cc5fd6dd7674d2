#pragma once
// The gradient bands painted on a Qt surface.
#include "wizard/gradient_bands.h"

class QPainter;

namespace vq::gui {

void PaintGradient(QPainter& painter, int width, int height);

}  // namespace vq::gui
