// HandleHostCommand: one remote command on the player, the on-screen
// display and the viewer's state.
#include <algorithm>
#include <cstdint>

#include "viewer/core/command_table.h"
#include "viewer/core/viewer_core.h"
#include "viewer/core/viewer_text.h"

namespace cv {
namespace {

constexpr int kVolumeStep = 5;

}  // namespace

void ViewerCore::HandleHostCommand(int code, int arg) {
  const CommandEntry* command = LookupCommand(code);
  if (command == nullptr) return;
  FramePresenter present(*this);
  Log(command->name);
  if (command->osdTicks > 0) osd_.KeepUpFor(command->osdTicks);

  switch (command->action) {
    case CommandAction::kFastReverse:
      player_.controls().fastReverse();
      break;
    case CommandAction::kFastForward:
      player_.controls().fastForward();
      break;
    case CommandAction::kPause:
      bPaused_ = true;
      player_.controls().pause();
      break;
    case CommandAction::kPlay:
      bPaused_ = false;
      player_.controls().play();
      break;
    case CommandAction::kSkipForward:
      RelativeSeek(static_cast<double>(arg));
      break;
    case CommandAction::kSkipBack:
      RelativeSeek(-static_cast<double>(arg));
      break;
    case CommandAction::kReopen:
      Reopen();
      break;
    case CommandAction::kVolumeUp:
      StepVolume(+kVolumeStep);
      break;
    case CommandAction::kVolumeDown:
      StepVolume(-kVolumeStep);
      break;
    case CommandAction::kLogOnly:
      break;
    case CommandAction::kInfo:
      osd_.ComeUpNow();
      break;
    case CommandAction::kPlayPause:
      bPaused_ = !bPaused_;
      if (bPaused_) {
        player_.controls().pause();
      } else {
        player_.controls().play();
      }
      break;
    case CommandAction::kStop:
      EndPlayback();
      break;
  }
}

// Neither end is clamped: the player gets the target as computed.
void ViewerCore::RelativeSeek(double delta) {
  const double position = player_.controls().get_currentPosition();
  player_.controls().put_currentPosition(position + delta);
  RefreshOsd();
}

// Always written, also when the value does not change.
void ViewerCore::StepVolume(int delta) {
  const std::int64_t volume = player_.settings().get_volume();
  player_.settings().put_volume(static_cast<int>(std::clamp<std::int64_t>(volume + delta, 0, 100)));
  osd_.ShowVolume();
  RefreshOsd();
}

// The URL the block holds now, whether or not the host changed it.
void ViewerCore::Reopen() {
  player_.controls().stop();
  player_.put_URL(FieldText(block_.szUrl));
  player_.controls().play();
  ReadStatusBits();
}

}  // namespace cv
