// What the system needs of other programs' windows (the host's main frame,
// the desktop panel), the pointer and the screen. The X11 implementation
// speaks XCB (display_connection.h connects to it); tests use the in-memory
// fake.
//
// Window classes keep the names the host and the viewer look for:
//  - a window matches a class when its WM_CLASS instance or class equals it;
//  - "SunAwtFrame" matches a managed top-level window of normal type with the
//    exact title (AWT names a frame's WM_CLASS after the program's main
//    class, so the title is what identifies the host's frame).
//
// Desktop panels as a set (desktop_panels.h holds the policy over them): every
// top-level dock window (window_match.h). Hiding a window with SW_HIDE marks it on the
// display; showing it removes the mark, so another process can find and
// show exactly the windows a viewer hid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cv {

using WindowHandle = std::uint32_t;  // 0: no window
inline constexpr WindowHandle kNoWindow = 0;

// Show commands, with the values the host and viewer use.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;

struct WinPoint {
  int x = 0;
  int y = 0;
  bool operator==(const WinPoint&) const = default;
};

struct WinRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const WinRect&) const = default;
};

// A window's placement: show state and normal (restored) rectangle in root
// coordinates. `length` is 44 once the record has been prepared for a get.
struct WINDOWPLACEMENT {
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  WinPoint ptMinPosition;
  WinPoint ptMaxPosition;
  WinRect rcNormalPosition;
  bool operator==(const WINDOWPLACEMENT&) const = default;
};
inline constexpr std::uint32_t kWindowPlacementLength = 44;

struct ScreenSize {
  int width = 0;
  int height = 0;
  bool operator==(const ScreenSize&) const = default;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // A top-level window by class and exact title (see the mapping above);
  // kNoWindow when there is none or no display.
  virtual WindowHandle FindWindow(const std::string& className, const std::string& title) = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  // SW_HIDE hides, every other command shows.
  virtual void ShowWindow(WindowHandle window, int showCmd) = 0;
  virtual bool GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement) = 0;
  virtual bool SetWindowPlacement(WindowHandle window, const WINDOWPLACEMENT& placement) = 0;
  // To the top of the stacking order and activated as far as allowed.
  virtual void RaiseAndActivate(WindowHandle window) = 0;
  // Drops an always-on-top state.
  virtual void DropTopmost(WindowHandle window) = 0;
  // Clamped to the screen.
  virtual void MovePointer(int x, int y) = 0;
  virtual ScreenSize PrimaryScreenSize() = 0;
  // The primary monitor in root coordinates (device pixels): RandR's
  // primary output, else the monitor holding `near` (a point in root
  // coordinates), else the first; the whole screen without monitors.
  virtual WinRect PrimaryMonitor(WinPoint near) = 0;

  // Every desktop panel, mapped or not, in the window manager's order.
  virtual std::vector<WindowHandle> FindDesktopPanels() = 0;
  // Every window hidden with SW_HIDE and not shown since (it carries the mark).
  virtual std::vector<WindowHandle> FindMarkedWindows() = 0;
  // Stacks the window (full screen and "above" already) above every panel,
  // also those that cannot be hidden (a window manager's own taskbar), also
  // while another window is active: the layer above docks where the window
  // manager has one (IceWM's _WIN_LAYER).
  virtual void KeepAboveDesktop(WindowHandle window) = 0;
};

}  // namespace cv
