#include "viewer/core/screen_on.h"

#include <algorithm>
#include <utility>

#include "viewer/core/player.h"

namespace cv {

bool KeepsScreenOn(int playState) {
  switch (playState) {
    case kPlayStatePlaying:
    case kPlayStateScanForward:
    case kPlayStateScanReverse:
    case kPlayStateBuffering:
    case kPlayStateWaiting:
    case kPlayStateTransitioning:
    case kPlayStateReconnecting:
      return true;
    default:
      return false;
  }
}

ScreenOnHold::ScreenOnHold(LogSink& log, std::vector<std::unique_ptr<ScreenOnWay>> ways)
    : log_(log), ways_(std::move(ways)) {}

ScreenOnHold::~ScreenOnHold() {
  // The last release is sent and taken before the process may end.
  wanted_ = false;
  ending_ = true;
  if (asking_) ways_[current_]->AwaitAnswer();
  if (held_) {
    held_ = false;
    ways_[current_]->Release(/*wait=*/true);
  }
}

void ScreenOnHold::Hold(bool on) {
  wanted_ = on;
  if (on) {
    if (!held_ && !asking_ && current_ < ways_.size()) Ask();
  } else if (held_) {
    held_ = false;
    ways_[current_]->Release(/*wait=*/false);
  }
}

void ScreenOnHold::Ask() {
  asking_ = true;
  ways_[current_]->Hold([this](const std::optional<std::string>& whyNot) { Answered(whyNot); });
}

void ScreenOnHold::Answered(const std::optional<std::string>& whyNot) {
  asking_ = false;
  if (whyNot) {
    if (std::find(whyNot_.begin(), whyNot_.end(), *whyNot) == whyNot_.end())
      whyNot_.push_back(*whyNot);
    if (++current_ == ways_.size()) {
      log_.Line(
          ("Screen saver: nothing holds it off, the screen may blank while playing" + PassedOver())
              .c_str());
      return;
    }
    // The next way is asked now, or at the next hold when playback has
    // paused or ended meanwhile.
    if (wanted_ && !ending_) Ask();
    return;
  }
  held_ = true;
  if (logged_ != current_) {
    logged_ = current_;
    log_.Line(("Screen saver: held off through " + ways_[current_]->Name() + " while playing" +
               PassedOver())
                  .c_str());
  }
  // Playback may have paused or ended while the way was asked.
  if (!wanted_) {
    held_ = false;
    ways_[current_]->Release(/*wait=*/ending_);
  }
}

std::string ScreenOnHold::PassedOver() const {
  std::string text;
  for (const std::string& why : whyNot_) text += "; " + why;
  return text;
}

}  // namespace cv
