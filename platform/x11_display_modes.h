// The display modes of an X screen through RandR 1.2 (xcb-randr), and the
// marks as a property of the root window. Every call holds `lock`, the lock
// of the window system whose connection it shares, while it uses `x`.
// XWayland's outputs offer no mode to switch: their CRTCs are not found.
#pragma once

#include <memory>

#include "platform/display_modes.h"
#include "platform/mutex.h"
#include "platform/x11_connection.h"

namespace cv {

std::unique_ptr<DisplayModes> CreateX11DisplayModes(X11Connection& x, Mutex& lock);

}  // namespace cv
