// The screen the viewer covers, in the one unit its layout uses. The window
// system reports monitors in device pixels; Qt places widgets in its own
// logical pixels, device pixels divided by the device pixel ratio (2 at
// 200 % scaling, Xft.dpi 192). Every position of the dialog, the player and
// the strip is taken in logical pixels, so the picture and the strip fit the
// monitor exactly at any scale. Parking the host is in device pixels: the
// window system places other programs' windows in those.
#pragma once

#include "platform/window_system.h"

namespace cv {

// A rectangle in layout units (Qt's logical pixels).
struct LayoutRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The monitor's rectangle in layout units at this device pixel ratio.
LayoutRect ToLayoutUnits(const WinRect& device, double scale);

// The device pixel ratio of the viewer's screen: set once at start from Qt,
// 1 until then (and in tests that do not set it).
void SetLayoutScale(double scale);
double LayoutScale();

// Where the parked host's top left corner goes: at most a strip one pixel
// wide and `stripHeight` high stays on the monitor, at its right edge near
// the bottom.
WinPoint ParkedCorner(const WinRect& monitor, int stripHeight);

}  // namespace cv
