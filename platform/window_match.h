// The rules by which a class name and a title pick a top-level window (see
// window_system.h), over the facts read from one window. Shared by the X11
// window system and the in-memory fake.
#pragma once

#include <string>

namespace cv {

struct TopLevelFacts {
  bool managed = false;     // the window manager manages it (in _NET_CLIENT_LIST)
  std::string instance;     // WM_CLASS, first string
  std::string windowClass;  // WM_CLASS, second string
  std::string title;        // _NET_WM_NAME, else WM_NAME, as UTF-8
  bool normalType = false;  // _NET_WM_WINDOW_TYPE_NORMAL, or no type at all
  bool dockType = false;    // _NET_WM_WINDOW_TYPE_DOCK
};

// Whether a window with these facts answers a lookup by class and title.
// Windows are tried in order and the first that matches is taken.
bool MatchesWindowClass(const TopLevelFacts& facts, const std::string& className,
                        const std::string& title);

// Whether the window is a desktop panel: a dock window (tint2, lxpanel,
// xfce4-panel ...). A window manager that draws its own taskbar (IceWM)
// keeps it inside a frame of its own, not as a top-level window: the
// viewer's full-screen window covers it instead (README, the mapping table).
bool IsDesktopPanel(const TopLevelFacts& facts);

}  // namespace cv
