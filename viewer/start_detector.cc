/*
 * Reports a start when playing is both the last noted state and the current reading; while active,
 * the player is not read.
 */
#include "viewer/start_detector.h"

#include "viewer/player.h"

namespace cv {

bool StartDetector::StartsNow(const std::function<int()>& readPlayState) const {
  return !active_ && readPlayState() == kPlayStatePlaying && lastPlayState_ == kPlayStatePlaying;
}

}  // namespace cv
