// Keeping the screen on through the desktop portal:
// org.freedesktop.portal.Inhibit.Inhibit(window, flags, options) with the
// idle flag. Its reply is only a handle, the object path of a request; the
// portal's answer comes later, as that request's
// org.freedesktop.portal.Request.Response signal: 0 granted, else refused.
// The portal's documentation promises no Response for a granted inhibit
// (the request stays until org.freedesktop.portal.Request.Close on it lets
// go), though xdg-desktop-portal sends 0. So the way listens on the
// request's path (known beforehand from the handle_token it passes) before
// it calls, and counts the inhibit as held on a 0, or once the portal has
// given a handle and no refusal has followed within a grace.
#pragma once

#include <memory>

#include "viewer/player/dbus_screen_on_way.h"

namespace cv {

std::unique_ptr<ScreenOnWay> PortalInhibitWay(std::shared_ptr<SessionBusThread> thread,
                                              ToplevelWindow toplevel);

}  // namespace cv
