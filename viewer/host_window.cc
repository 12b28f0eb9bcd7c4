// The screen the viewer covers and the host window's parking, at dialog
// start; the host's raise every second and its placement back at the end.
#include "viewer/screen_geometry.h"
#include "viewer/viewer_core.h"

namespace cv {

void ViewerCore::SaveAndParkHostWindow() {
  host_.Save();
  // The monitor to cover: the primary one, else the one the host is on.
  const WinRect monitor = windows_.PrimaryMonitor(host_.SavedCentre());
  const LayoutRect screen = ToLayoutUnits(monitor, LayoutScale());
  screenLeft_ = screen.left;
  screenTop_ = screen.top;
  state_.nScreenWidth = screen.width;
  state_.nScreenHeight = screen.height;
  host_.Park(monitor);
}

void ViewerCore::RaiseHostWindow() { host_.Raise(); }

void ViewerCore::RestoreHostWindow() { host_.Restore(); }

}  // namespace cv
