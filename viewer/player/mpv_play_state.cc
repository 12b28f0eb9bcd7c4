/*
 * Tracks the current media's phase from load and close requests and mpv's file events, and turns
 * the facts into one play state and its text. A request sets the wanted entry; start, restart and
 * end events for other entries leave the phase alone. The event functions only write facts, so the
 * caller must run DerivePlayState again after them.
 */
#include "viewer/player/mpv_play_state.h"

#include <mpv/client.h>

#include <algorithm>

#include "viewer/core/play_state_names.h"
#include "viewer/core/player.h"

namespace cv {

namespace {

// Clears what the old media left behind: a stale eofReached or stopped would make the new media
// read as ended or stopped once loaded. The pause flag is kept.
void StartLoading(PlayFacts& facts) {
  facts.phase = MediaPhase::kLoading;
  facts.lastEnd = EndReason::kNone;
  facts.lastError = 0;
  facts.eofReached = false;
  facts.stopped = false;
  facts.scan = ScanMode::kNone;
}

void Unload(PlayFacts& facts, EndReason reason, int error) {
  facts.phase = MediaPhase::kNone;
  facts.lastEnd = reason;
  facts.lastError = error;
  facts.eofReached = false;
  facts.stopped = false;
  facts.scan = ScanMode::kNone;
}

bool IsWanted(const PlayFacts& facts, long long entry) {
  // Tested before the comparison, since an entry of 0 would otherwise equal kNoEntry and count as
  // wanted after a close.
  if (facts.wantedEntry == PlayFacts::kNoEntry) return false;
  return facts.wantedEntry == PlayFacts::kAnyEntry || facts.wantedEntry == entry;
}

}  // namespace

void OnLoadRequested(PlayFacts& facts, long long entry) {
  facts.wantedEntry = entry;
  StartLoading(facts);
}

void OnCloseRequested(PlayFacts& facts) {
  facts.wantedEntry = PlayFacts::kNoEntry;
  Unload(facts, EndReason::kStop, 0);
}

void OnStartFile(PlayFacts& facts, long long entry) {
  // Noted even when unwanted, because a restart is judged by it: with 7 wanted and 6 started, the
  // restart leaves the phase at loading.
  facts.startedEntry = entry;
  if (IsWanted(facts, entry)) StartLoading(facts);
}

void OnPlaybackRestart(PlayFacts& facts) {
  // A restart before the wanted media's START_FILE is the old media's (the
  // seek of a stop, say).
  if (facts.phase == MediaPhase::kLoading && IsWanted(facts, facts.startedEntry))
    facts.phase = MediaPhase::kLoaded;
}

void OnEndFile(PlayFacts& facts, long long entry, int reason, int error, long long insertedEntry) {
  if (!IsWanted(facts, entry)) return;
  switch (reason) {
    case MPV_END_FILE_REASON_REDIRECT:
      // A playlist URL: loading goes on with its first entry.
      if (insertedEntry > 0 && facts.wantedEntry != PlayFacts::kAnyEntry)
        facts.wantedEntry = insertedEntry;
      break;
    case MPV_END_FILE_REASON_EOF:
      Unload(facts, EndReason::kEof, 0);
      break;
    case MPV_END_FILE_REASON_ERROR:
      Unload(facts, EndReason::kError, error);
      break;
    default:  // stop, quit
      Unload(facts, EndReason::kStop, 0);
      break;
  }
}

int DerivePlayState(const PlayFacts& facts) {
  switch (facts.phase) {
    case MediaPhase::kNone:
      switch (facts.lastEnd) {
        case EndReason::kEof:
          return kPlayStateMediaEnded;
        case EndReason::kError:
          return kPlayStateReady;
        default:
          return kPlayStateUndefined;
      }
    case MediaPhase::kLoading:
      return kPlayStateTransitioning;
    case MediaPhase::kLoaded:
      break;
  }
  // The order decides when several facts hold. A stop at the end wins over eofReached, which lasts
  // until the seek lands; a reverse scan runs paused, so it comes before the pause; and a
  // requested pause hides a cache wait.
  if (facts.stopped) return kPlayStateStopped;
  if (facts.scan == ScanMode::kForward) return kPlayStateScanForward;
  if (facts.scan == ScanMode::kReverse) return kPlayStateScanReverse;
  if (facts.eofReached) return kPlayStateMediaEnded;
  if (facts.paused) return kPlayStatePaused;
  if (facts.pausedForCache) return kPlayStateBuffering;
  return kPlayStatePlaying;
}

std::string StatusText(int playState, int bufferingPercent, const std::string& errorText) {
  const PlayStateNames* names = NamesOfPlayState(playState);
  if (names == nullptr) return "";
  if (playState == kPlayStateBuffering) {
    // The per cent is clamped, so -3 reads 0% and 250 reads 100%.
    return std::string(names->status) + " (" +
           std::to_string(std::clamp(bufferingPercent, 0, 100)) + "%)";
  }
  if (playState == kPlayStateReady && !errorText.empty()) {
    return "Cannot open media (" + errorText + ")";
  }
  return names->status;
}

}  // namespace cv
