// The desktops' services that keep the screen on, on the session bus, each
// asked to hold off idleness while a video plays:
// - org.freedesktop.ScreenSaver (KDE, Xfce and others): Inhibit(application,
//   reason) gives a cookie, UnInhibit(cookie) lets go;
// - GNOME's session manager: org.gnome.SessionManager.Inhibit(app_id,
//   toplevel_xid, reason, flags) with the idle flag gives a cookie,
//   Uninhibit(cookie) lets go;
// - the desktop portal (portal_inhibit.h).
// Their calls are made on the session bus thread they share.
#pragma once

#include <memory>

#include "viewer/player/dbus_screen_on_way.h"

namespace cv {

std::unique_ptr<ScreenOnWay> FreedesktopScreenSaverWay(std::shared_ptr<SessionBusThread> thread);
std::unique_ptr<ScreenOnWay> GnomeSessionManagerWay(std::shared_ptr<SessionBusThread> thread,
                                                    ToplevelWindow toplevel);

// Idle in the inhibit flags of GNOME's session manager and of the portal.
inline constexpr unsigned kInhibitIdle = 8;

}  // namespace cv
