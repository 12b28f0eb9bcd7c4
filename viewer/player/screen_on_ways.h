// The ways the viewer keeps the screen on while a title plays, in the order
// they are tried: the desktop's org.freedesktop.ScreenSaver (KDE, Xfce and
// others), GNOME's session manager, the desktop portal, and last the X
// server's own screen saver. ScreenOnHold (viewer/core/screen_on.h) keeps
// to the first that holds.
//
// A missing session bus, service, display or extension is a way passed
// over, never a failure. The calls on the bus are made on a thread of their
// own and never block the UI thread while playing; only the end waits, for
// a hold under way and the last release (each bounded by its timeouts), so
// the release leaves before the process does. A session bus that the viewer
// runs without (session_bus.h) is known at once, without a call.
#pragma once

#include <memory>
#include <vector>

#include "viewer/core/screen_on.h"
#include "viewer/player/dbus_screen_on_way.h"

namespace cv {

std::vector<std::unique_ptr<ScreenOnWay>> ScreenOnWays(const ToplevelWindow& toplevel);

}  // namespace cv
