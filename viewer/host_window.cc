// The host's main window: parked at the screen's edge while the viewer
// runs, raised every second, and given its placement back at the end.
#include "viewer/screen_geometry.h"
#include "viewer/viewer_core.h"

namespace cv {
namespace {

constexpr int kParkedStripHeight = 100;

}  // namespace

WindowHandle ViewerCore::FindHostWindow() {
  WindowHandle host = windows_.FindWindow("SunAwtFrame", "SageTV Client");
  if (host == kNoWindow) host = windows_.FindWindow("SunAwtFrame", "SageTV");
  return host;
}

void ViewerCore::SaveAndParkHostWindow() {
  state_.wpHostSaved = WINDOWPLACEMENT{};
  state_.wpHostSaved.length = kWindowPlacementLength;
  state_.hHostWnd = FindHostWindow();
  state_.bHostPlacementSaved =
      state_.hHostWnd != kNoWindow && windows_.GetWindowPlacement(state_.hHostWnd, &state_.wpHostSaved);
  state_.wpHostParked = state_.wpHostSaved;

  // The monitor to cover: the primary one, else the one the host is on.
  const WinRect& saved = state_.wpHostSaved.rcNormalPosition;
  const WinPoint hostCentre{saved.left + (saved.right - saved.left) / 2,
                            saved.top + (saved.bottom - saved.top) / 2};
  const WinRect monitor = windows_.PrimaryMonitor(hostCentre);
  const LayoutRect screen = ToLayoutUnits(monitor, LayoutScale());
  screenLeft_ = screen.left;
  screenTop_ = screen.top;
  state_.nScreenWidth = screen.width;
  state_.nScreenHeight = screen.height;

  WinRect& rect = state_.wpHostParked.rcNormalPosition;
  const WinPoint corner = ParkedCorner(monitor, kParkedStripHeight);
  const int dx = corner.x - rect.left;
  const int dy = corner.y - rect.top;
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;

  // Without a placement read from the window there is nothing to park.
  if (!state_.bHostPlacementSaved) return;
  windows_.SetWindowPlacement(state_.hHostWnd, state_.wpHostParked);
  windows_.RaiseAndActivate(state_.hHostWnd);
}

void ViewerCore::RaiseHostWindow() {
  state_.hHostWnd = FindHostWindow();
  if (state_.hHostWnd != kNoWindow) windows_.RaiseAndActivate(state_.hHostWnd);
}

void ViewerCore::RestoreHostWindow() {
  if (state_.hHostWnd == kNoWindow) return;
  windows_.DropTopmost(state_.hHostWnd);
  // A window that was not there at start has no saved placement: an empty
  // one would throw it to the screen's corner with no size.
  if (state_.bHostPlacementSaved) windows_.SetWindowPlacement(state_.hHostWnd, state_.wpHostSaved);
}

}  // namespace cv
