/*
 * Turns playback figures into display values, using nothing but the arguments.
 */
#include "viewer/player/mpv_format.h"

#include <cmath>
#include <cstdio>

namespace cv {

std::string FormatPlayerTime(double seconds) {
  // Far beyond any media; keeps the conversion below defined.
  constexpr double kLongest = 1e9;
  // The negated comparison also catches not-a-number, for which every ordered comparison is false.
  if (!(seconds > 0)) seconds = 0;
  if (seconds > kLongest) seconds = kLongest;
  long long total = static_cast<long long>(seconds);
  long long hours = total / 3600;
  // For 3723.9 seconds total is 3723: 1 hour, 62 % 60 = 2 minutes and 3 seconds, shown as
  // "1:02:03".
  int minutes = static_cast<int>(total / 60 % 60);
  int secs = static_cast<int>(total % 60);
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", minutes, secs);
  }
  return text;
}

int CachedPercent(bool viaNetwork, bool cacheHoldsEnd, double cacheEnd, double duration) {
  if (!viaNetwork || cacheHoldsEnd) return 100;
  if (!(duration > 0) || !(cacheEnd > 0)) return 0;
  double percent = cacheEnd / duration * 100;
  if (percent >= 100) return 100;
  // Rounds down, so 59.9 of 60 seconds gives 99, not 100.
  return static_cast<int>(percent);
}

}  // namespace cv
