// The host's main window: parked at the screen's edge while the viewer
// runs, raised every second, and given its placement back at the end.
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

  const ScreenSize screen = windows_.PrimaryScreenSize();
  state_.nScreenWidth = screen.width;
  state_.nScreenHeight = screen.height;

  WinRect& rect = state_.wpHostParked.rcNormalPosition;
  const int dx = (state_.nScreenWidth - 1) - rect.left;
  const int dy = (state_.nScreenHeight - kParkedStripHeight) - rect.top;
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
