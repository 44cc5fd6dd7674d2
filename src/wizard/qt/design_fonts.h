#pragma once
// The design's fonts (MS Sans Serif 8 pt, Tahoma) from Wine's font files when
// the machine has them, and fitting a text to the width its place leaves.
#include <QString>

class QWidget;

namespace vq::gui {

// Adds Wine's Tahoma and MS Sans Serif to the application's fonts, once;
// without the files the names fall back to the system's substitutes.
void LoadDesignFonts();

// Lowers the widget's font size, one pixel at a time, until `text` fits in
// `width` pixels; the widget keeps its place. Returns whether it fits.
bool FitFontToWidth(QWidget* widget, const QString& text, int width);

}  // namespace vq::gui
