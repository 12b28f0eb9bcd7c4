// The window system of an X display over a connection that its display
// modes share (x11_display_connection.cc): every call holds `lock` while it
// uses `x`.
#pragma once

#include <memory>

#include "platform/mutex.h"
#include "platform/window_system.h"
#include "platform/x11_connection.h"

namespace cv {

std::unique_ptr<WindowSystem> CreateX11WindowSystem(X11Connection& x, Mutex& lock);

}  // namespace cv
