// Which mode shows a title's frame rate best: among the modes of the
// monitor's present size, the one whose refresh is within 0.05 % of a rate
// that shows every frame equally long. Film (23.976, 24 fps) takes its exact
// rate; 25 to 30 fps take the double ahead of the exact rate (50 before 25
// Hz, 59.94 before 29.97 Hz); other rates take their own. 29.97 is never
// shown at 60 nor 23.976 at 24: the tolerance parts them.
#pragma once

#include <optional>
#include <vector>

#include "platform/display_modes.h"

namespace cv {

// How close a mode's refresh must be to a wanted rate, relative.
inline constexpr double kRefreshTolerance = 0.0005;

// The rates that suit `fps`, best first; empty for no rate (0, negative,
// not a number).
std::vector<double> WantedRefreshRates(double fps);

// The mode of `width` x `height` among `modes` for `fps`: the first wanted
// rate that some mode fits, and of those modes the closest (a progressive
// one before an interlaced one); nothing when none fits.
std::optional<DisplayMode> ChooseRefreshMode(double fps, int width, int height,
                                             const std::vector<DisplayMode>& modes);

}  // namespace cv
