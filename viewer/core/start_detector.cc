/*
 * Decides a start from one fresh play state and the one Remember stored.
 */
#include "viewer/core/start_detector.h"

#include "viewer/core/player.h"

namespace cv {

bool StartDetector::StartsNow(const std::function<int()>& readPlayState) const {
  return !active_ && readPlayState() == kPlayStatePlaying && lastPlayState_ == kPlayStatePlaying;
}

}  // namespace cv
