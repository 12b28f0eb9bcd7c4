/*
 * Turns a frame rate into wanted refresh rates and searches the modes for each in turn, by the
 * rate worked out from a mode's timings.
 */
#include "platform/refresh_choice.h"

#include <cmath>

namespace cv {

double RefreshHz(const DisplayMode& mode) {
  double lines = mode.vtotal;
  if (mode.flags & kModeFlagDoubleScan) lines *= 2;
  if (mode.flags & kModeFlagInterlace) lines /= 2;
  const double pixels = static_cast<double>(mode.htotal) * lines;
  if (!(pixels > 0)) return 0;
  return mode.dotClock / pixels;
}

std::vector<double> WantedRefreshRates(double fps) {
  if (!(fps > 0) || !std::isfinite(fps)) return {};
  // 25 to 30 fps: twice each frame at the double rate, which a TV shows
  // with less flicker than the exact one.
  if (fps > 24.5 && fps < 30.5) return {2 * fps, fps};
  return {fps};
}

std::optional<DisplayMode> ChooseRefreshMode(double fps, int width, int height,
                                             const std::vector<DisplayMode>& modes) {
  // A later rate is tried only when no mode fits the one before: 25 fps takes 25 Hz only without a
  // fitting 50 Hz mode.
  for (double wanted : WantedRefreshRates(fps)) {
    const DisplayMode* best = nullptr;
    double bestError = 0;
    for (const DisplayMode& mode : modes) {
      if (mode.width != width || mode.height != height) continue;
      // Relative to the wanted rate: 60 Hz misses 59.94 by 0.001, twice the tolerance.
      const double error = std::fabs(RefreshHz(mode) - wanted) / wanted;
      if (!(error <= kRefreshTolerance)) continue;
      const bool interlaced = (mode.flags & kModeFlagInterlace) != 0;
      const bool bestInterlaced = best && (best->flags & kModeFlagInterlace) != 0;
      // A progressive mode displaces an interlaced best even when less close; between two of a
      // kind the closer wins, and a tie keeps the earlier.
      if (!best || (bestInterlaced && !interlaced) ||
          (bestInterlaced == interlaced && error < bestError)) {
        best = &mode;
        bestError = error;
      }
    }
    if (best) return *best;
  }
  return std::nullopt;
}

}  // namespace cv
