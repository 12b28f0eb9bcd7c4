// Where the strip's controls and the player go on a screen of a given size.
// The strip is 45 pixels high; the player sits below it while the strip is
// up and covers it while it is down.
#pragma once

namespace cv {

inline constexpr int kOsdStripHeight = 45;

struct OsdRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const OsdRect&) const = default;
};

struct OsdLayout {
  OsdRect title, position, duration, progress, prevLabel, nextLabel;
  OsdRect playerBelowStrip, playerOverStrip;
};

// Sizes below zero (screens narrower than the strip's margins) are the
// view's to clip.
OsdLayout LayOutOsd(int screenWidth, int screenHeight);

}  // namespace cv
