// The play states' names, one row per state: the word the viewer's log
// line "PlayState(n) <word> (<status>)" gives it, and the status text the
// player shows while in it.
#pragma once

#include <cstddef>
#include <iterator>

#include "viewer/core/player.h"

namespace cv {

struct PlayStateNames {
  int state;
  const char* logWord;
  // Buffering adds its per cent; Ready reads "Cannot open media (...)"
  // after a failed open.
  const char* status;
};

inline constexpr PlayStateNames kPlayStateNames[] = {
    {kPlayStateUndefined, "Undefined", ""},
    {kPlayStateStopped, "Stopped", "Stopped"},
    {kPlayStatePaused, "Paused", "Paused"},
    {kPlayStatePlaying, "Playing", "Playing"},
    {kPlayStateScanForward, "ScanForward", "Fast forward"},
    {kPlayStateScanReverse, "ScanReverse", "Fast reverse"},
    {kPlayStateBuffering, "Buffering", "Buffering"},
    {kPlayStateWaiting, "Waiting", "Waiting"},
    {kPlayStateMediaEnded, "MediaEnded", "Media ended"},
    {kPlayStateTransitioning, "Transitioning", "Opening media"},
    {kPlayStateReady, "Ready", "Ready"},
    {kPlayStateReconnecting, "Reconnecting", "Reconnecting"},
};

// The row of `state`; null for a value outside 0..11.
constexpr const PlayStateNames* NamesOfPlayState(int state) {
  if (state < 0 || static_cast<std::size_t>(state) >= std::size(kPlayStateNames)) return nullptr;
  return &kPlayStateNames[state];
}

constexpr bool RowsFollowTheStates() {
  for (std::size_t i = 0; i < std::size(kPlayStateNames); ++i) {
    if (kPlayStateNames[i].state != static_cast<int>(i)) return false;
  }
  return std::size(kPlayStateNames) == kPlayStateReconnecting + 1;
}
static_assert(RowsFollowTheStates(), "one row per play state, in the order of their values");

}  // namespace cv
