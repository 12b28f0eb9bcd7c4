// The display modes of an X screen through RandR 1.2 (xcb-randr), and the
// marks as a property of the root window. Calls take `lock`, the lock of
// the window system whose connection they share. XWayland's outputs offer
// no mode to switch: their CRTCs are not found.
#pragma once

#include <memory>
#include <mutex>

#include "platform/display_modes.h"
#include "platform/x11_connection.h"

namespace cv {

std::unique_ptr<DisplayModes> CreateX11DisplayModes(X11Connection& x, std::mutex& lock);

}  // namespace cv
