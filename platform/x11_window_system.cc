// The window system of an X display, spoken through XCB and the window
// manager's EWMH protocol (measured against openbox):
//  - hiding unmaps the client window and showing maps it again; the window
//    manager drops _NET_WM_STATE when a window is withdrawn, so hiding keeps
//    it in a property of the window itself (the window may be shown again by
//    another process) and showing puts it back before mapping;
//  - positions are of the client window in root coordinates, not of the
//    window manager's frame;
//  - placements are applied with _NET_MOVERESIZE_WINDOW: the frame is placed
//    by its extents (north-west gravity) so the client lands on the corner
//    asked for; static gravity only when the frame's extents are unknown;
//    activation with _NET_ACTIVE_WINDOW as a pager (source 2): a plain raise
//    gives no focus;
//  - every request that can fail is checked on its own; a window that is gone
//    makes the call do nothing (or answer false).
// Every call holds the lock it shares with the display modes over the same
// connection: one thread at a time uses the connection, and any thread may
// make the calls.
#include "platform/x11_window_system.h"

#include <chrono>
#include <thread>

#include "platform/x11_randr.h"
#include "platform/x11_window_lookup.h"

namespace cv {

namespace {

constexpr std::uint32_t kWmStateNormal = 1;  // ICCCM WM_STATE
constexpr std::uint32_t kWmStateIconic = 3;
constexpr std::uint32_t kRootEventMask =
    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

struct WindowState {
  bool exists = false;
  bool mapped = false;   // the client window itself is mapped
  bool iconic = false;   // minimised: unmapped by the window manager, WM_STATE Iconic
  bool managed = false;  // the window manager has set WM_STATE Normal or Iconic
  std::vector<xcb_atom_t> netWmState;
};

bool Has(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
  for (xcb_atom_t a : atoms) {
    if (a == atom) return true;
  }
  return false;
}

int ClampCoordinate(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

class X11WindowSystem final : public WindowSystem {
 public:
  X11WindowSystem(X11Connection& x, Mutex& mutex) : x_(x), mutex_(mutex) {}

  WindowHandle FindWindow(const std::string& className, const std::string& title) override {
    MutexLock lock(mutex_);
    if (!Begin()) return kNoWindow;
    return FindTopLevelWindow(x_, className, title);
  }

  bool IsWindow(WindowHandle window) override {
    MutexLock lock(mutex_);
    return Begin() && window != kNoWindow && ReadState(window).exists;
  }

  bool IsWindowVisible(WindowHandle window) override {
    MutexLock lock(mutex_);
    if (!Begin() || window == kNoWindow) return false;
    WindowState state = ReadState(window);
    return state.mapped || state.iconic;
  }

  void ShowWindow(WindowHandle window, int showCmd) override {
    MutexLock lock(mutex_);
    if (!Begin() || window == kNoWindow) return;
    if (showCmd == SW_HIDE) {
      Hide(window);
    } else {
      Show(window);
    }
    xcb_flush(x_.Xcb());
  }

  bool GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement) override;
  bool SetWindowPlacement(WindowHandle window, const WINDOWPLACEMENT& placement) override;

  void RaiseAndActivate(WindowHandle window) override {
    MutexLock lock(mutex_);
    if (!Begin() || window == kNoWindow || !ReadState(window).exists) return;
    xcb_ewmh_request_change_active_window(x_.Ewmh(), x_.ScreenNumber(), window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_WINDOW_NONE);
    xcb_flush(x_.Xcb());
  }

  void DropTopmost(WindowHandle window) override {
    MutexLock lock(mutex_);
    if (!Begin() || window == kNoWindow || !ReadState(window).exists) return;
    ChangeNetWmState(window, XCB_EWMH_WM_STATE_REMOVE, x_.Ewmh()->_NET_WM_STATE_ABOVE);
    xcb_flush(x_.Xcb());
  }

  void MovePointer(int x, int y) override {
    MutexLock lock(mutex_);
    if (!Begin()) return;
    const xcb_screen_t* screen = x_.Screen();
    int cx = x < 0 ? 0 : (x >= screen->width_in_pixels ? screen->width_in_pixels - 1 : x);
    int cy = y < 0 ? 0 : (y >= screen->height_in_pixels ? screen->height_in_pixels - 1 : y);
    x_.Check(xcb_warp_pointer_checked(x_.Xcb(), XCB_WINDOW_NONE, x_.Root(), 0, 0, 0, 0,
                                      static_cast<std::int16_t>(cx),
                                      static_cast<std::int16_t>(cy)));
  }

  ScreenSize PrimaryScreenSize() override {
    MutexLock lock(mutex_);
    if (!Begin()) return {};
    return {x_.Screen()->width_in_pixels, x_.Screen()->height_in_pixels};
  }

  WinRect PrimaryMonitor(WinPoint near) override {
    MutexLock lock(mutex_);
    if (!Begin()) return {};
    const WinRect screen{0, 0, x_.Screen()->width_in_pixels, x_.Screen()->height_in_pixels};
    return ChooseMonitor(ReadRandrMonitors(x_), near, screen);
  }

  std::vector<WindowHandle> FindDesktopPanels() override {
    MutexLock lock(mutex_);
    if (!Begin()) return {};
    return FindDesktopPanelWindows(x_);
  }

  // IceWM's layer above its taskbar (_WIN_LAYER, a GNOME hint): a property
  // before the window is managed, a message after. Others ignore it.
  void KeepAboveDesktop(WindowHandle window) override {
    MutexLock lock(mutex_);
    if (!Begin() || window == kNoWindow || !ReadState(window).exists) return;
    constexpr std::uint32_t kLayerAboveDock = 10;
    if (x_.winLayer != XCB_ATOM_NONE) {
      xcb_change_property(x_.Xcb(), XCB_PROP_MODE_REPLACE, window, x_.winLayer, XCB_ATOM_CARDINAL,
                          32, 1, &kLayerAboveDock);
      x_.MessageToWindowManager(window, x_.winLayer, kLayerAboveDock);
    }
    xcb_flush(x_.Xcb());
  }

  // The mark is the property that keeps a hidden window's state.
  std::vector<WindowHandle> FindMarkedWindows() override {
    MutexLock lock(mutex_);
    if (!Begin()) return {};
    return FindTopLevelWindowsWith(x_, x_.savedNetWmState);
  }

 private:
  // False without a usable connection; otherwise clears queued errors.
  bool Begin() REQUIRES(mutex_) {
    if (!x_.Ok() || xcb_connection_has_error(x_.Xcb()) != 0) return false;
    x_.DrainEvents();
    return true;
  }

  WindowState ReadState(xcb_window_t window) REQUIRES(mutex_) {
    xcb_connection_t* c = x_.Xcb();
    xcb_get_window_attributes_cookie_t attrCookie = xcb_get_window_attributes(c, window);
    xcb_get_property_cookie_t wmStateCookie = x_.RequestProperty(window, x_.wmState, x_.wmState);
    xcb_get_property_cookie_t netCookie =
        x_.RequestProperty(window, x_.Ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
    WindowState state;
    XcbPtr<xcb_generic_error_t> error;
    xcb_generic_error_t* raw = nullptr;
    XcbPtr<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, attrCookie, &raw));
    error.reset(raw);
    std::vector<std::uint32_t> wmState = x_.List32(wmStateCookie);
    state.netWmState = x_.List32(netCookie);
    if (!attrs) return WindowState{};
    state.exists = true;
    state.mapped = attrs->map_state != XCB_MAP_STATE_UNMAPPED;
    std::uint32_t wm = wmState.empty() ? 0 : wmState.front();
    state.iconic = !state.mapped && wm == kWmStateIconic;
    state.managed = wm == kWmStateNormal || wm == kWmStateIconic;
    return state;
  }

  void ChangeNetWmState(xcb_window_t window, xcb_ewmh_wm_state_action_t action, xcb_atom_t first,
                        xcb_atom_t second = XCB_ATOM_NONE) REQUIRES(mutex_) {
    xcb_ewmh_request_change_wm_state(x_.Ewmh(), x_.ScreenNumber(), window, action, first, second,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }

  bool SetAtomList(xcb_window_t window, xcb_atom_t property, const std::vector<xcb_atom_t>& list)
      REQUIRES(mutex_) {
    return x_.Check(xcb_change_property_checked(
        x_.Xcb(), XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(list.size()), list.data()));
  }

  // Withdraws the window (ICCCM 4.1.4: unmap, then a synthetic UnmapNotify
  // to the root, which also withdraws a minimised window that is unmapped
  // already). The state it had is kept for Show.
  void Hide(xcb_window_t window) REQUIRES(mutex_) {
    WindowState state = ReadState(window);
    if (!state.exists || (!state.mapped && !state.iconic)) return;
    std::vector<xcb_atom_t> keep;
    for (xcb_atom_t a : state.netWmState) {
      if (a != x_.Ewmh()->_NET_WM_STATE_HIDDEN) keep.push_back(a);  // the manager's own
    }
    if (!SetAtomList(window, x_.savedNetWmState, keep)) return;
    if (!x_.Check(xcb_unmap_window_checked(x_.Xcb(), window))) return;
    union {
      xcb_unmap_notify_event_t event;
      char bytes[32];
    } unmap{};
    unmap.event.response_type = XCB_UNMAP_NOTIFY;
    unmap.event.event = x_.Root();
    unmap.event.window = window;
    x_.Check(xcb_send_event_checked(x_.Xcb(), 0, x_.Root(), kRootEventMask, unmap.bytes));
  }

  // Maps a withdrawn window with the state it had when hidden and removes
  // the mark. A window that is shown or minimised stays as it is.
  void Show(xcb_window_t window) REQUIRES(mutex_) {
    WindowState state = ReadState(window);
    if (!state.exists) return;
    if (state.mapped || state.iconic) {
      // Mapped again by its own program meanwhile: only the mark goes.
      xcb_delete_property(x_.Xcb(), window, x_.savedNetWmState);
      return;
    }
    xcb_get_property_cookie_t cookie =
        x_.RequestProperty(window, x_.savedNetWmState, XCB_ATOM_ATOM);
    if (XcbPtr<xcb_get_property_reply_t> saved = x_.GetPropertyReply(cookie)) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(saved.get()));
      std::vector<xcb_atom_t> list(atoms, atoms + xcb_get_property_value_length(saved.get()) / 4);
      if (saved->format == 32 && !SetAtomList(window, x_.Ewmh()->_NET_WM_STATE, list)) return;
      xcb_delete_property(x_.Xcb(), window, x_.savedNetWmState);
    }
    x_.Check(xcb_map_window_checked(x_.Xcb(), window));
  }

  // A managed window is placed by the window manager; one that is not (a
  // withdrawn window, or any window when no manager runs) is configured
  // directly.
  // A maximised frame has other extents than a restored one; the move after a
  // restore must see the restored frame, so give the window manager a moment
  // (at most half a second) to drop the state and redecorate the frame.
  bool FrameExtents(xcb_window_t window, xcb_ewmh_get_extents_reply_t* extents) REQUIRES(mutex_) {
    return xcb_ewmh_get_frame_extents_reply(
               x_.Ewmh(), xcb_ewmh_get_frame_extents(x_.Ewmh(), window), extents, nullptr) != 0;
  }

  void RestoreFromMaximized(xcb_window_t window) REQUIRES(mutex_) {
    const xcb_ewmh_connection_t* e = x_.Ewmh();
    xcb_ewmh_get_extents_reply_t before{};
    const bool hadExtents = FrameExtents(window, &before);
    ChangeNetWmState(window, XCB_EWMH_WM_STATE_REMOVE, e->_NET_WM_STATE_MAXIMIZED_VERT,
                     e->_NET_WM_STATE_MAXIMIZED_HORZ);
    xcb_flush(x_.Xcb());
    for (int i = 0; i < 50; ++i) {
      WindowState now = ReadState(window);
      if (!now.exists) return;
      xcb_ewmh_get_extents_reply_t extents{};
      const bool restored = !Has(now.netWmState, e->_NET_WM_STATE_MAXIMIZED_VERT) ||
                            !Has(now.netWmState, e->_NET_WM_STATE_MAXIMIZED_HORZ);
      const bool redecorated = !hadExtents || !FrameExtents(window, &extents) ||
                               extents.left != before.left || extents.top != before.top;
      if (restored && redecorated) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void MoveResize(xcb_window_t window, bool managed, const WinRect& r) REQUIRES(mutex_) {
    long width = static_cast<long>(r.right) - r.left;
    long height = static_cast<long>(r.bottom) - r.top;
    bool sized = width > 0 && height > 0 && width <= 32767 && height <= 32767;
    int left = ClampCoordinate(r.left);
    int top = ClampCoordinate(r.top);
    if (!managed) {
      std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
      if (sized) mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
      const std::uint32_t values[] = {
          static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
          static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
      x_.Check(xcb_configure_window_checked(x_.Xcb(), window, mask, values));
      return;
    }
    auto flags =
        static_cast<std::uint32_t>(XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y);
    if (sized) flags |= XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
    // With static gravity openbox also shifts by the border width the client
    // had before it was reparented, which nothing reports any more. When the
    // frame's extents are known, place the frame instead (north-west gravity)
    // so that the client lands exactly at the requested corner.
    xcb_gravity_t gravity = XCB_GRAVITY_STATIC;
    xcb_ewmh_get_extents_reply_t extents{};
    if (FrameExtents(window, &extents)) {
      gravity = XCB_GRAVITY_NORTH_WEST;
      left = ClampCoordinate(static_cast<long>(left) - static_cast<long>(extents.left));
      top = ClampCoordinate(static_cast<long>(top) - static_cast<long>(extents.top));
    }
    // The message carries CARD32s; a negative position travels as its two's complement.
    xcb_ewmh_request_moveresize_window(
        x_.Ewmh(), x_.ScreenNumber(), window, gravity, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
        static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(flags),
        static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
        sized ? static_cast<std::uint32_t>(width) : 0,
        sized ? static_cast<std::uint32_t>(height) : 0);
  }

  X11Connection& x_ GUARDED_BY(mutex_);
  Mutex& mutex_;
};

bool X11WindowSystem::GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement) {
  MutexLock lock(mutex_);
  if (!Begin() || window == kNoWindow || placement == nullptr) return false;
  xcb_connection_t* c = x_.Xcb();
  xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
  xcb_translate_coordinates_cookie_t originCookie =
      xcb_translate_coordinates(c, window, x_.Root(), 0, 0);
  WindowState state = ReadState(window);
  XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
  XcbPtr<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(c, originCookie, nullptr));
  if (!state.exists || !geometry || !origin) return false;

  const xcb_ewmh_connection_t* e = x_.Ewmh();
  WINDOWPLACEMENT result;
  result.length = kWindowPlacementLength;
  if (state.iconic || Has(state.netWmState, e->_NET_WM_STATE_HIDDEN)) {
    result.showCmd = SW_SHOWMINIMIZED;
  } else if (Has(state.netWmState, e->_NET_WM_STATE_MAXIMIZED_VERT) &&
             Has(state.netWmState, e->_NET_WM_STATE_MAXIMIZED_HORZ)) {
    result.showCmd = SW_SHOWMAXIMIZED;
  } else {
    result.showCmd = SW_SHOWNORMAL;
  }
  const int left = origin->dst_x;
  const int top = origin->dst_y;
  result.rcNormalPosition.left = left;
  result.rcNormalPosition.top = top;
  result.rcNormalPosition.right = left + geometry->width;
  result.rcNormalPosition.bottom = top + geometry->height;
  *placement = result;
  return true;
}

// Maximised: the window is maximised and keeps its position (X has no
// separate normal rectangle to set). Minimised: placed, then minimised.
// Hidden: placed, then hidden. Any other: restored from maximised or
// minimised, then placed.
bool X11WindowSystem::SetWindowPlacement(WindowHandle window, const WINDOWPLACEMENT& placement) {
  MutexLock lock(mutex_);
  if (!Begin() || window == kNoWindow) return false;
  WindowState state = ReadState(window);
  if (!state.exists) return false;
  const xcb_ewmh_connection_t* e = x_.Ewmh();
  bool maximized = Has(state.netWmState, e->_NET_WM_STATE_MAXIMIZED_VERT) &&
                   Has(state.netWmState, e->_NET_WM_STATE_MAXIMIZED_HORZ);
  switch (placement.showCmd) {
    case SW_SHOWMAXIMIZED:
      if (state.iconic) x_.Check(xcb_map_window_checked(x_.Xcb(), window));
      if (!maximized) {
        ChangeNetWmState(window, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_MAXIMIZED_VERT,
                         e->_NET_WM_STATE_MAXIMIZED_HORZ);
      }
      break;
    case SW_SHOWMINIMIZED:
      if (!maximized) MoveResize(window, state.managed, placement.rcNormalPosition);
      if (!state.iconic) x_.MessageToWindowManager(window, x_.wmChangeState, kWmStateIconic);
      break;
    case SW_HIDE:
      MoveResize(window, state.managed, placement.rcNormalPosition);
      Hide(window);
      break;
    default:
      if (maximized) {
        RestoreFromMaximized(window);
      }
      if (state.iconic) x_.Check(xcb_map_window_checked(x_.Xcb(), window));
      MoveResize(window, state.managed, placement.rcNormalPosition);
      break;
  }
  xcb_flush(x_.Xcb());
  return xcb_connection_has_error(x_.Xcb()) == 0;
}

}  // namespace

std::unique_ptr<WindowSystem> CreateX11WindowSystem(X11Connection& x, Mutex& lock) {
  return std::make_unique<X11WindowSystem>(x, lock);
}

}  // namespace cv
