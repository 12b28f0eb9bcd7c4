/*
 * Reads a window's map state from the X server, waiting for the reply.
 */
#include "viewer/player/native_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

namespace cv {

bool NativeWindowMapped(QWidget& widget) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return widget.isVisible();
  xcb_connection_t* connection = x11->connection();
  const auto window = static_cast<xcb_window_t>(widget.winId());
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr);
  // A window mapped under an unmapped ancestor (unviewable) counts as mapped; a null reply, when
  // the request failed, counts as not mapped.
  const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
  std::free(attributes);
  return mapped;
}

}  // namespace cv
