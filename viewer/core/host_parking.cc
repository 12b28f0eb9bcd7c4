#include "viewer/core/host_parking.h"

#include "viewer/core/screen_geometry.h"

namespace cv {

WindowHandle HostParking::FindHostWindow() {
  WindowHandle host = windows_.FindWindow("SunAwtFrame", "SageTV Client");
  if (host == kNoWindow) host = windows_.FindWindow("SunAwtFrame", "SageTV");
  return host;
}

void HostParking::Save() {
  wpHostSaved_ = WINDOWPLACEMENT{};
  wpHostSaved_.length = kWindowPlacementLength;
  hHostWnd_ = FindHostWindow();
  bHostPlacementSaved_ =
      hHostWnd_ != kNoWindow && windows_.GetWindowPlacement(hHostWnd_, &wpHostSaved_);
  wpHostParked_ = wpHostSaved_;
}

void HostParking::Park(const WinRect& monitor) {
  WinRect& rect = wpHostParked_.rcNormalPosition;
  const WinPoint corner = ParkedCorner(monitor, kParkedStripHeight);
  const int dx = corner.x - rect.left;
  const int dy = corner.y - rect.top;
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;
  // Without a placement read from the window there is nothing to park.
  if (!bHostPlacementSaved_) return;
  windows_.SetWindowPlacement(hHostWnd_, wpHostParked_);
  windows_.RaiseAndActivate(hHostWnd_);
}

void HostParking::Raise() {
  hHostWnd_ = FindHostWindow();
  if (hHostWnd_ != kNoWindow) windows_.RaiseAndActivate(hHostWnd_);
}

void HostParking::Restore() {
  if (hHostWnd_ == kNoWindow) return;
  windows_.DropTopmost(hHostWnd_);
  // A window that was not there at start has no saved placement: an empty
  // one would throw it to the screen's corner with no size.
  if (bHostPlacementSaved_) windows_.SetWindowPlacement(hHostWnd_, wpHostSaved_);
}

WinPoint HostParking::SavedCentre() const {
  const WinRect& r = wpHostSaved_.rcNormalPosition;
  return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

}  // namespace cv
