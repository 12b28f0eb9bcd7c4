// Keeping the screen on through the desktop portal:
// org.freedesktop.portal.Inhibit.Inhibit(window, flags, options) with the
// idle flag gives a request object, whose
// org.freedesktop.portal.Request.Close lets go.
#pragma once

#include <memory>

#include "viewer/player/dbus_screen_on_way.h"

namespace cv {

std::unique_ptr<ScreenOnWay> PortalInhibitWay(std::shared_ptr<SessionBusThread> thread,
                                              ToplevelWindow toplevel);

}  // namespace cv
