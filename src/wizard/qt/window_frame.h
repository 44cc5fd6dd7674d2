#pragma once
// Frame hints a window manager reads: the wizard's tool-window frame may be
// moved, nothing else (no system menu, no minimise, maximise, close or resize).
class QWidget;

namespace vq::gui {

// Under X11 replaces the window's _MOTIF_WM_HINTS (Qt offers move and resize
// for a caption-only frame) with "move only"; elsewhere does nothing. Call it
// once the native window exists and again before each showing.
void OfferMoveOnly(QWidget* window);

}  // namespace vq::gui
