// The one-second supervision tick.
#include <climits>

#include "channel/command_block.h"
#include "viewer/viewer_core.h"
#include "viewer/viewer_ids.h"
#include "viewer/viewer_text.h"

namespace cv {
namespace {

// The test is "greater than", so eight missed ticks in a row are tolerated and the ninth ends
// playback.
constexpr int kMaxMissedHeartbeats = 8;

}  // namespace

// The order of the steps matters: the start check compares against the state of the previous tick,
// so nLastPlayState may be refreshed only after it, or a single playing reading would count as
// two.
void ViewerCore::SuperviseTick() {
  // 1. Start detection: playing on two ticks in a row.
  if (!state_.bPlayerActive && player_.get_playState() == kPlayStatePlaying &&
      state_.nLastPlayState == kPlayStatePlaying) {
    // Zero or a negative value means no jump: the title plays on from where it is.
    const std::int32_t startPos = LoadField(block_.nStartPos);
    if (startPos > 0) {
      player_.controls().put_currentPosition(static_cast<double>(startPos));
      Log(FormatText("Reposition: StartPos: %d", startPos));
    }
    Log("bPlayerActive = TRUE");
    state_.bPlayerActive = true;
  }
  // 2.
  state_.nLastPlayState = player_.get_playState();
  // 3.
  UpdateOsd();
  // 4. OSD decision and position write-back.
  if (state_.nOsdCountdown <= 0 && state_.bPlayerActive &&
      player_.get_playState() != kPlayStateBuffering) {
    // The strip is switched and logged only on a change, while the position below is written on
    // every tick that gets here.
    if (state_.nOsdShowCmd != SW_HIDE) {
      state_.nOsdShowCmd = SW_HIDE;
      state_.bShowVolume = false;
      ShowOsdStrip(false);
      Log("OSD off");
    }
    // The field that gave the start position now takes the current one. It is left alone while the
    // countdown runs, before a start has been detected and during buffering.
    StoreField(block_.nStartPos, TruncateSeconds(player_.controls().get_currentPosition()));
  } else if (state_.nOsdShowCmd == SW_HIDE) {
    state_.nOsdShowCmd = SW_SHOWNORMAL;
    ShowOsdStrip(true);
  }
  // 5. No floor; it only stops at the end of the int range.
  if (state_.nOsdCountdown > INT_MIN) --state_.nOsdCountdown;
  // 6. Control visibility, on every tick.
  view_.ShowControl(IDC_TITLE, state_.nOsdShowCmd);
  view_.ShowControl(IDC_PLAY_PROGRESS, state_.nOsdShowCmd);
  view_.ShowControl(IDC_POSITION, state_.nOsdShowCmd);
  view_.ShowControl(IDC_DURATION, state_.nOsdShowCmd);
  // The two labels also need their own flag; without it they stay hidden while the rest of the
  // strip shows.
  view_.ShowControl(IDC_PREV_LABEL, state_.bShowPrev ? state_.nOsdShowCmd : SW_HIDE);
  view_.ShowControl(IDC_NEXT_LABEL, state_.bShowNext ? state_.nOsdShowCmd : SW_HIDE);
  // 7.
  RaiseHostWindow();
  // 8.
  StoreField(block_.nViewerHeartbeat, LoadField(block_.nViewerHeartbeat) + 1u);
  // 9. Watchdog on the host's heartbeat.
  const std::uint32_t hostHeartbeat = LoadField(block_.nHostHeartbeat);
  // Only a change counts, not the size of the number, so a counter that wraps round still shows a
  // living host. One change clears all the misses.
  if (hostHeartbeat != state_.nLastHostHeartbeat) {
    state_.nLastHostHeartbeat = hostHeartbeat;
    state_.nMissedHeartbeats = 0;
  } else {
    Log("Missing hearbeat from Sage app");
    ++state_.nMissedHeartbeats;
    if (state_.nMissedHeartbeats > kMaxMissedHeartbeats) {
      Log("We have lost communication with Sage too long.   SHUTDOWN");
      EndPlayback();
    }
  }
}

}  // namespace cv
