// Finding a top-level window by class and title on an X display.
//
// The candidates, in this order: the clients of _NET_CLIENT_LIST (managed
// windows, in the order the window manager lists them), then the root
// window's children that are not among them and not override-redirect
// (unmanaged windows: a withdrawn panel that was hidden, AWT's unmapped
// group leader, the window manager's frames). Children of top-level windows, such
// as AWT's "Content window" and "FocusProxy", are never candidates.
#pragma once

#include <string>
#include <vector>

#include "platform/window_match.h"
#include "platform/x11_connection.h"

namespace cv {

// XCB_WINDOW_NONE when no window matches (see window_match.h).
xcb_window_t FindTopLevelWindow(X11Connection& x, const std::string& className,
                                const std::string& title);

// Every candidate that is a desktop panel (IsDesktopPanel), in order.
std::vector<xcb_window_t> FindDesktopPanelWindows(X11Connection& x);

// Every candidate that carries `property` (any type).
std::vector<xcb_window_t> FindTopLevelWindowsWith(X11Connection& x, xcb_atom_t property);

// The text of a title property: UTF-8 as given, STRING (Latin-1) converted
// to UTF-8; trailing NUL bytes dropped.
std::string TitleText(const char* bytes, int length, bool latin1);

// WM_CLASS's value: instance and class, each ended by a NUL (the last one may
// be missing); whatever is absent is empty.
void SplitWmClass(const char* bytes, int length, std::string* instance, std::string* windowClass);

}  // namespace cv
