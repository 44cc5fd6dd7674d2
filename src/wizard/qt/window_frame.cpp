/*
 * Writes the Motif hints property straight to the X server, since the frame it asks for is
 * narrower than what Qt offers. Without an X11 connection, a window or the atom it returns
 * silently.
 */
#include "wizard/qt/window_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vq::gui {

namespace {
// The Motif hints layout: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kDecorationBorder = 1u << 1;
constexpr std::uint32_t kDecorationTitle = 1u << 3;
}  // namespace

void OfferMoveOnly(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr || window == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const char* name = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  if (atom == nullptr) return;
  // The first word says which of the others count: functions and decorations here, so the last two
  // stay zero and are ignored.
  const std::uint32_t hints[5] = {kHintsFunctions | kHintsDecorations, kFunctionMove,
                                  kDecorationBorder | kDecorationTitle, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      atom->atom, atom->atom, 32, 5, hints);
  // xcb hands the reply over to the caller, who must free it.
  std::free(atom);
  xcb_flush(connection);
}

}  // namespace vq::gui
