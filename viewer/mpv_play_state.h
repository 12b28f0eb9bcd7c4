// The play state of the mpv back end, derived from what mpv has told us
// (file events and a few observed properties) and from the two things mpv
// has no notion of: a stop that keeps the media, and scanning.
//
// Plain data and pure functions; the widget feeds the facts and raises
// PlayStateChange whenever DerivePlayState gives a new value.
#pragma once

#include <string>

namespace cv {

// Where the current media is in its life, from mpv's file events.
enum class MediaPhase {
  kNone,     // nothing loaded (start, after close, after an end of file)
  kLoading,  // START_FILE seen, the first PLAYBACK_RESTART not yet
  kLoaded,   // playback has started at least once
};

// Why the last file ended, for the time while no media is loaded.
enum class EndReason { kNone, kEof, kStop, kError };

enum class ScanMode { kNone, kForward, kReverse };

struct PlayFacts {
  MediaPhase phase = MediaPhase::kNone;
  EndReason lastEnd = EndReason::kNone;
  int lastError = 0;  // mpv error code of the last failed open, 0 if none
  // Observed mpv properties.
  bool paused = false;          // "pause"
  bool pausedForCache = false;  // "paused-for-cache"
  bool eofReached = false;      // "eof-reached" (keep-open holds the end)
  // Ours.
  bool stopped = false;  // controls.stop: media kept, parked at 0, paused
  ScanMode scan = ScanMode::kNone;
  // loadfile commands whose START_FILE has not come yet. Until it comes,
  // END_FILE and PLAYBACK_RESTART events belong to the media being
  // replaced.
  int pendingLoads = 0;
};

// Our own requests: a new URL (loading from now on) and close (unloaded).
void OnLoadRequested(PlayFacts& facts);
void OnCloseRequested(PlayFacts& facts);

// mpv's file events, applied to the facts.
void OnStartFile(PlayFacts& facts);
void OnPlaybackRestart(PlayFacts& facts);
// reason is one of MPV_END_FILE_REASON_*, error the event's error code.
void OnEndFile(PlayFacts& facts, int reason, int error);

// Play state 0..11 (see PlayState in player.h).
int DerivePlayState(const PlayFacts& facts);

// The short status text for a play state. bufferingPercent is shown with
// Buffering; errorText (mpv's words) with a failed open.
std::string StatusText(int playState, int bufferingPercent,
                       const std::string& errorText);

}  // namespace cv
