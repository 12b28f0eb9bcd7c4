// The one-second supervision tick.
#include "channel/command_block.h"
#include "viewer/core/viewer_core.h"
#include "viewer/core/viewer_text.h"

namespace cv {

void ViewerCore::SuperviseTick() {
  // A player that refuses a call ends only the player's part of the tick:
  // the countdown, the host's raise, the viewer's heartbeat and the watchdog
  // run in every tick, so a viewer on a title that mpv refuses still shows
  // that it lives and still ends when the host has gone.
  GuardPlayerStep("supervision tick", [this] { SupervisePlayback(); });
  osd_.EndTick();

  RaiseHostWindow();
  StoreField(block_.nViewerHeartbeat, LoadField(block_.nViewerHeartbeat) + 1u);

  const HeartbeatWatchdog::Verdict heartbeat = watchdog_.Tick(LoadField(block_.nHostHeartbeat));
  if (heartbeat == HeartbeatWatchdog::Verdict::kBeating) return;
  Log("Missing hearbeat from Sage app");
  if (heartbeat == HeartbeatWatchdog::Verdict::kLost) {
    Log("We have lost communication with Sage too long.   SHUTDOWN");
    EndPlayback();
  }
}

void ViewerCore::SupervisePlayback() {
  // Start detection, and the one seek to the host's start position.
  if (start_.StartsNow([this] { return player_.get_playState(); })) {
    const std::int32_t startPos = LoadField(block_.nStartPos);
    if (startPos > 0) {
      player_.controls().put_currentPosition(static_cast<double>(startPos));
      Log(FormatText("Reposition: StartPos: %d", startPos));
    }
    Log("bPlayerActive = TRUE");
    start_.Activate();
  }
  start_.Remember(player_.get_playState());
  RefreshOsd();

  // The display goes down once its countdown has run out and playback runs
  // steadily; only then is the position written back.
  if (osd_.CountdownRunOut() && start_.active() && player_.get_playState() != kPlayStateBuffering) {
    if (osd_.GoDown()) Log("OSD off");
    StoreField(block_.nStartPos, TruncateSeconds(player_.controls().get_currentPosition()));
  } else {
    osd_.ComeUp();
  }
}

}  // namespace cv
