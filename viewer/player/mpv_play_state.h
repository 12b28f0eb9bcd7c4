// The play state of the mpv back end, derived from what mpv has told us
// (file events and the observed properties) and from the two things mpv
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
  // Observed mpv properties (see mpv_properties.h); what the player sets
  // itself it also writes here at once.
  bool paused = false;          // "pause"
  bool pausedForCache = false;  // "paused-for-cache"
  bool eofReached = false;      // "eof-reached" (keep-open holds the end)
  double position = 0;          // "time-pos", seconds
  double duration = 0;          // "duration", seconds
  double volume = 0;            // "volume"
  int bufferingPercent = 0;     // "cache-buffering-state"
  bool viaNetwork = false;      // "demuxer-via-network"
  bool cacheHoldsEnd = false;   // "demuxer-cache-state": "eof"
  double cacheEnd = 0;          // "demuxer-cache-state": "cache-end", seconds
  // Ours.
  bool stopped = false;  // controls.stop: media kept, parked at 0, paused
  ScanMode scan = ScanMode::kNone;
  // mpv's playlist entry of the media we asked for last (kNoEntry after
  // close). Events of any other entry belong to media that was replaced
  // before or while it loaded, and change nothing.
  long long wantedEntry = kNoEntry;
  long long startedEntry = kNoEntry;  // entry of the last START_FILE

  static constexpr long long kNoEntry = 0;    // mpv numbers entries from 1
  static constexpr long long kAnyEntry = -1;  // mpv did not tell the entry
};

// Our own requests: a new URL, which mpv put in as `entry` (loading from now
// on), and close (unloaded).
void OnLoadRequested(PlayFacts& facts, long long entry);
void OnCloseRequested(PlayFacts& facts);

// mpv's file events with the playlist entry they are about, applied to the
// facts.
void OnStartFile(PlayFacts& facts, long long entry);
void OnPlaybackRestart(PlayFacts& facts);
// reason is one of MPV_END_FILE_REASON_*, error the event's error code;
// insertedEntry the first entry that a redirect (a playlist URL) put in.
void OnEndFile(PlayFacts& facts, long long entry, int reason, int error, long long insertedEntry);

// Play state 0..11 (see PlayState in player.h).
int DerivePlayState(const PlayFacts& facts);

// The short status text for a play state. bufferingPercent is shown with
// Buffering; errorText (mpv's words) with a failed open.
std::string StatusText(int playState, int bufferingPercent, const std::string& errorText);

}  // namespace cv
