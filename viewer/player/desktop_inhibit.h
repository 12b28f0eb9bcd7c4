// The desktops' services that keep the screen on, on the session bus, each
// asked to hold off idleness while a video plays:
// - org.freedesktop.ScreenSaver (KDE, Xfce and others): Inhibit(application,
//   reason) gives a cookie, UnInhibit(cookie) lets go;
// - GNOME's session manager: org.gnome.SessionManager.Inhibit(app_id,
//   toplevel_xid, reason, flags) with the idle flag gives a cookie,
//   Uninhibit(cookie) lets go;
// - the desktop portal: org.freedesktop.portal.Inhibit.Inhibit(window, flags,
//   options) with the idle flag gives a request object, whose
//   org.freedesktop.portal.Request.Close lets go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "viewer/core/screen_on.h"

namespace cv {

// The X window the desktop may show the hold against; 0 when there is none.
using ToplevelWindow = std::function<std::uint32_t()>;

std::unique_ptr<ScreenOnWay> FreedesktopScreenSaverWay();
std::unique_ptr<ScreenOnWay> GnomeSessionManagerWay(ToplevelWindow toplevel);
std::unique_ptr<ScreenOnWay> PortalInhibitWay(ToplevelWindow toplevel);

}  // namespace cv
