#include "viewer/core/screen_geometry.h"

#include <cmath>

namespace cv {
namespace {

double g_scale = 1.0;

int ToUnits(int device, double scale) { return static_cast<int>(std::lround(device / scale)); }

}  // namespace

LayoutRect ToLayoutUnits(const WinRect& device, double scale) {
  if (!(scale > 0.0)) scale = 1.0;
  const int left = ToUnits(device.left, scale);
  const int top = ToUnits(device.top, scale);
  // Edges, not sizes, are converted, so that two monitors side by side meet
  // exactly in layout units too.
  return {left, top, ToUnits(device.right, scale) - left, ToUnits(device.bottom, scale) - top};
}

void SetLayoutScale(double scale) { g_scale = scale > 0.0 ? scale : 1.0; }
double LayoutScale() { return g_scale; }

WinPoint ParkedCorner(const WinRect& monitor, int stripHeight) {
  return {monitor.right - 1, monitor.bottom - stripHeight};
}

}  // namespace cv
