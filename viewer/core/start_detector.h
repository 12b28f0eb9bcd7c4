// When playback has really started: the first tick that finds the player
// playing for the second tick in a row. Once active, it stays so until the
// viewer ends; opening another title does not start it again.
#pragma once

#include <functional>

namespace cv {

class StartDetector {
 public:
  bool active() const { return active_; }

  // Whether playback starts at this tick. The play state is read only
  // while playback is not active yet.
  bool StartsNow(const std::function<int()>& readPlayState) const;
  void Activate() { active_ = true; }
  // The end of every tick: the play state to compare with at the next one.
  void Remember(int playState) { lastPlayState_ = playState; }
  void Deactivate() { active_ = false; }

 private:
  bool active_ = false;
  int lastPlayState_ = 0;
};

}  // namespace cv
