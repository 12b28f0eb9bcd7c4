// One XCB connection to $DISPLAY with the EWMH atoms and the few others the
// window layer uses. XCB reports an X error per request (in the reply or
// through xcb_request_check) and keeps no process-wide state, so a window
// that vanishes between look-up and use costs one failed request, nothing
// more. Without a display, or when it cannot be opened, Ok() is false and
// nothing may be asked of the connection.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cv {

// Frees an XCB reply or error.
struct XcbFree {
  void operator()(void* p) const;
};
template <typename T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

class X11Connection {
 public:
  // Opens the display named by `display` (nullptr: $DISPLAY).
  explicit X11Connection(const char* display = nullptr);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  bool Ok() const { return ok_; }
  xcb_connection_t* Xcb() const { return conn_; }
  xcb_ewmh_connection_t* Ewmh() { return &ewmh_; }
  int ScreenNumber() const { return screenNumber_; }
  xcb_screen_t* Screen() const { return screen_; }
  xcb_window_t Root() const { return screen_->root; }

  xcb_atom_t wmState = XCB_ATOM_NONE;        // WM_STATE
  xcb_atom_t wmChangeState = XCB_ATOM_NONE;  // WM_CHANGE_STATE
  // Where a hidden window keeps the _NET_WM_STATE it had, for showing it
  // again (possibly from another process).
  xcb_atom_t savedNetWmState = XCB_ATOM_NONE;
  xcb_atom_t winLayer = XCB_ATOM_NONE;  // _WIN_LAYER (GNOME 1 hint; IceWM)
  // On the root: the desktop's mode of each CRTC the viewer has switched
  // (display_modes.h), pairs of CRTC and mode.
  xcb_atom_t savedDisplayModes = XCB_ATOM_NONE;

  // Waits for a void request made with a _checked call; false on an X error.
  bool Check(xcb_void_cookie_t cookie);
  // A client message about `window` to the root, for the window manager
  // (format 32, `value` in its first word); false on an X error.
  bool MessageToWindowManager(xcb_window_t window, xcb_atom_t type, std::uint32_t value);
  // Throws away errors of unchecked requests queued as events, so that they
  // never pile up in a connection that reads no events.
  void DrainEvents();

  // A property's raw value (any type when `type` is XCB_GET_PROPERTY_TYPE_ANY);
  // nullptr when the window or the property does not exist.
  XcbPtr<xcb_get_property_reply_t> GetPropertyReply(xcb_get_property_cookie_t cookie);
  xcb_get_property_cookie_t RequestProperty(xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type);
  // A list of 32-bit values (atoms of _NET_WM_STATE, windows of
  // _NET_CLIENT_LIST, ...); empty when absent or not of format 32.
  std::vector<std::uint32_t> List32(xcb_get_property_cookie_t cookie);

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  xcb_screen_t* screen_ = nullptr;
  int screenNumber_ = 0;
  bool ok_ = false;
};

}  // namespace cv
