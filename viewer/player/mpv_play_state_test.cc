#include "viewer/player/mpv_play_state.h"

#include <gtest/gtest.h>
#include <mpv/client.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "viewer/core/player.h"
#include "viewer/player/mpv_format.h"
#include "viewer/player/mpv_properties.h"

namespace cv {
namespace {

PlayFacts Loaded() {
  PlayFacts facts;
  facts.phase = MediaPhase::kLoaded;
  return facts;
}

TEST(MpvPlayStateTest, DerivesEveryReachableStateFromTheFacts) {
  struct Case {
    const char* what;
    PlayFacts facts;
    int state;
  };
  auto with = [](PlayFacts facts, auto change) {
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"nothing ever loaded", PlayFacts{}, kPlayStateUndefined},
      {"closed", with(PlayFacts{}, [](auto& f) { f.lastEnd = EndReason::kStop; }),
       kPlayStateUndefined},
      {"failed to open", with(PlayFacts{}, [](auto& f) { f.lastEnd = EndReason::kError; }),
       kPlayStateReady},
      {"unloaded at its end", with(PlayFacts{}, [](auto& f) { f.lastEnd = EndReason::kEof; }),
       kPlayStateMediaEnded},
      {"loading", with(PlayFacts{}, [](auto& f) { f.phase = MediaPhase::kLoading; }),
       kPlayStateTransitioning},
      {"loading though paused and stopped",
       with(PlayFacts{},
            [](auto& f) {
              f.phase = MediaPhase::kLoading;
              f.paused = f.stopped = true;
            }),
       kPlayStateTransitioning},
      {"playing", Loaded(), kPlayStatePlaying},
      {"paused", with(Loaded(), [](auto& f) { f.paused = true; }), kPlayStatePaused},
      {"waiting for the cache", with(Loaded(), [](auto& f) { f.pausedForCache = true; }),
       kPlayStateBuffering},
      {"paused by us while the cache fills",
       with(Loaded(), [](auto& f) { f.paused = f.pausedForCache = true; }), kPlayStatePaused},
      {"held at the end", with(Loaded(), [](auto& f) { f.eofReached = true; }),
       kPlayStateMediaEnded},
      {"stopped (paused at 0)", with(Loaded(), [](auto& f) { f.stopped = f.paused = true; }),
       kPlayStateStopped},
      {"stopped at the end before the seek lands",
       with(Loaded(), [](auto& f) { f.stopped = f.eofReached = true; }), kPlayStateStopped},
      {"scanning forward", with(Loaded(), [](auto& f) { f.scan = ScanMode::kForward; }),
       kPlayStateScanForward},
      {"scanning backward (paused between steps), from the end",
       with(Loaded(),
            [](auto& f) {
              f.scan = ScanMode::kReverse;
              f.paused = f.eofReached = true;
            }),
       kPlayStateScanReverse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DerivePlayState(c.facts), c.state) << c.what;
  }
}

TEST(MpvPlayStateTest, FileEventsMoveThePhase) {
  PlayFacts facts;
  // A new URL loads at once, also before mpv has confirmed it.
  OnLoadRequested(facts, 1);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateTransitioning);
  OnStartFile(facts, 1);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateTransitioning);
  OnPlaybackRestart(facts);
  EXPECT_EQ(DerivePlayState(facts), kPlayStatePlaying);
  facts.stopped = true;
  facts.scan = ScanMode::kForward;

  // Replacing it: the old media's last restart (the seek of its stop) and
  // its END_FILE do not touch the new one, and the stop and scan of the old
  // media are gone.
  OnLoadRequested(facts, 2);
  OnPlaybackRestart(facts);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateTransitioning);
  OnEndFile(facts, 1, MPV_END_FILE_REASON_STOP, 0, 0);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateTransitioning);
  OnStartFile(facts, 2);
  // A playlist URL hands over to its first entry.
  OnEndFile(facts, 2, MPV_END_FILE_REASON_REDIRECT, 0, 3);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateTransitioning);
  OnStartFile(facts, 3);
  // The new media cannot be opened.
  OnEndFile(facts, 3, MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED, 0);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateReady);
  EXPECT_EQ(facts.lastError, MPV_ERROR_LOADING_FAILED);

  // Two URLs in a row, so fast that mpv never starts the first.
  OnLoadRequested(facts, 4);
  OnLoadRequested(facts, 5);
  OnStartFile(facts, 5);
  OnPlaybackRestart(facts);
  EXPECT_EQ(DerivePlayState(facts), kPlayStatePlaying);
  // ... or starts it and ends it while the second waits.
  OnLoadRequested(facts, 6);
  OnLoadRequested(facts, 7);
  OnStartFile(facts, 6);
  OnPlaybackRestart(facts);
  OnEndFile(facts, 6, MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED, 0);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateTransitioning);
  OnStartFile(facts, 7);
  OnPlaybackRestart(facts);
  EXPECT_EQ(DerivePlayState(facts), kPlayStatePlaying);
  EXPECT_EQ(facts.lastError, 0);

  OnEndFile(facts, 7, MPV_END_FILE_REASON_EOF, 0, 0);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateMediaEnded);

  OnLoadRequested(facts, 8);
  OnCloseRequested(facts);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateUndefined);
  // The closed media's own events come later and change nothing.
  OnStartFile(facts, 8);
  OnPlaybackRestart(facts);
  OnEndFile(facts, 8, MPV_END_FILE_REASON_STOP, 0, 0);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateUndefined);

  // An mpv that does not number its entries: every event counts.
  OnLoadRequested(facts, PlayFacts::kAnyEntry);
  OnStartFile(facts, 9);
  OnPlaybackRestart(facts);
  EXPECT_EQ(DerivePlayState(facts), kPlayStatePlaying);
  OnEndFile(facts, 9, MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED, 0);
  EXPECT_EQ(DerivePlayState(facts), kPlayStateReady);
}

// Buffering shows its per cent, held within 0..100, and Ready mpv's reason
// after a failed open; a value outside the states shows nothing.
TEST(MpvPlayStateTest, StatusTexts) {
  struct Case {
    int state;
    int percent;
    const char* error;
    const char* text;
  } cases[] = {
      {kPlayStateBuffering, 42, "", "Buffering (42%)"},
      {kPlayStateBuffering, -3, "", "Buffering (0%)"},
      {kPlayStateBuffering, 250, "", "Buffering (100%)"},
      {kPlayStateBuffering, 0, "loading failed", "Buffering (0%)"},
      {kPlayStateReady, 0, "", "Ready"},
      {kPlayStateReady, 42, "loading failed", "Cannot open media (loading failed)"},
      {kPlayStateUndefined, 0, "", ""},
      {12, 0, "", ""},
      {-1, 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusText(c.state, c.percent, c.error), c.text)
        << c.state << " " << c.percent << " " << c.error;
  }
  // Every state from Stopped on reads a text of its own, which neither a
  // per cent nor a reason changes outside Buffering and Ready.
  std::set<std::string> seen;
  for (int state = kPlayStateStopped; state <= kPlayStateReconnecting; ++state) {
    const std::string text = StatusText(state, 0, "");
    EXPECT_FALSE(text.empty()) << state;
    EXPECT_TRUE(seen.insert(text).second) << state << " reads \"" << text << "\" as another does";
    if (state != kPlayStateBuffering && state != kPlayStateReady) {
      EXPECT_EQ(StatusText(state, 42, "loading failed"), text) << state;
    }
  }
}

// Property changes as mpv hands them over, folded into the facts.
TEST(MpvPropertiesTest, ChangesGoIntoTheirFacts) {
  int on = 1;
  double seconds = 12.5;
  std::int64_t percent = 42;
  char eofKey[] = "eof", endKey[] = "cache-end";
  char* keys[] = {eofKey, endKey};
  mpv_node values[2];
  values[0].format = MPV_FORMAT_FLAG;
  values[0].u.flag = 1;
  values[1].format = MPV_FORMAT_DOUBLE;
  values[1].u.double_ = 7.5;
  mpv_node_list list{2, values, keys};
  mpv_node cacheState;
  cacheState.format = MPV_FORMAT_NODE_MAP;
  cacheState.u.list = &list;

  struct Case {
    const char* name;
    mpv_format format;
    void* data;
    std::function<bool(const PlayFacts&)> holds;
  } cases[] = {
      {"pause", MPV_FORMAT_FLAG, &on, [](const PlayFacts& f) { return f.paused; }},
      {"paused-for-cache", MPV_FORMAT_FLAG, &on,
       [](const PlayFacts& f) { return f.pausedForCache; }},
      {"eof-reached", MPV_FORMAT_FLAG, &on, [](const PlayFacts& f) { return f.eofReached; }},
      {"time-pos", MPV_FORMAT_DOUBLE, &seconds,
       [](const PlayFacts& f) { return f.position == 12.5; }},
      {"duration", MPV_FORMAT_DOUBLE, &seconds,
       [](const PlayFacts& f) { return f.duration == 12.5; }},
      {"volume", MPV_FORMAT_DOUBLE, &seconds, [](const PlayFacts& f) { return f.volume == 12.5; }},
      {"cache-buffering-state", MPV_FORMAT_INT64, &percent,
       [](const PlayFacts& f) { return f.bufferingPercent == 42; }},
      {"demuxer-via-network", MPV_FORMAT_FLAG, &on,
       [](const PlayFacts& f) { return f.viaNetwork; }},
      {"demuxer-cache-state", MPV_FORMAT_NODE, &cacheState,
       [](const PlayFacts& f) { return f.cacheHoldsEnd && f.cacheEnd == 7.5; }},
  };
  for (const Case& c : cases) {
    PlayFacts facts;
    ASSERT_FALSE(c.holds(facts)) << c.name;
    FoldPropertyChange(facts, mpv_event_property{c.name, c.format, c.data});
    EXPECT_TRUE(c.holds(facts)) << c.name;
    // Observed in the format it is reported in.
    bool observed = false;
    for (const ObservedProperty& property : ObservedProperties())
      observed |= std::string(property.name) == c.name && property.format == c.format;
    EXPECT_TRUE(observed) << c.name;
    // No value (nothing loaded), or one in another format: the empty fact.
    FoldPropertyChange(facts, mpv_event_property{c.name, MPV_FORMAT_NONE, nullptr});
    EXPECT_FALSE(c.holds(facts)) << c.name;
    FoldPropertyChange(facts, mpv_event_property{c.name, c.format, c.data});
    FoldPropertyChange(facts, mpv_event_property{c.name, MPV_FORMAT_STRING, c.data});
    EXPECT_FALSE(c.holds(facts)) << c.name << " in another format";
  }
  // The cache's end may come as a whole number; properties that are not
  // observed change nothing.
  values[1].format = MPV_FORMAT_INT64;
  values[1].u.int64 = 8;
  PlayFacts facts;
  FoldPropertyChange(facts,
                     mpv_event_property{"demuxer-cache-state", MPV_FORMAT_NODE, &cacheState});
  EXPECT_EQ(facts.cacheEnd, 8);
  FoldPropertyChange(facts, mpv_event_property{"speed", MPV_FORMAT_DOUBLE, &seconds});
  FoldPropertyChange(facts, mpv_event_property{nullptr, MPV_FORMAT_DOUBLE, &seconds});
  EXPECT_EQ(facts.position, 0);
  EXPECT_EQ(facts.cacheEnd, 8);
}

TEST(MpvFormatTest, PlayerTimes) {
  const std::pair<double, const char*> cases[] = {
      {0, "00:00"},
      {59.99, "00:59"},
      {62, "01:02"},
      {3599.9, "59:59"},
      {3600, "1:00:00"},
      {3723.5, "1:02:03"},
      {36000, "10:00:00"},
      {-5, "00:00"},
      {std::nan(""), "00:00"},
      {1e300, "277777:46:40"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(FormatPlayerTime(seconds), text) << seconds;
  }
}

TEST(MpvFormatTest, CachedPercent) {
  EXPECT_EQ(CachedPercent(false, false, 0, 0), 100);  // local file
  EXPECT_EQ(CachedPercent(true, true, 3, 10), 100);   // whole stream cached
  EXPECT_EQ(CachedPercent(true, false, 4.29, 10), 42);
  EXPECT_EQ(CachedPercent(true, false, 12, 10), 100);
  EXPECT_EQ(CachedPercent(true, false, 5, 0), 0);  // live: no duration
  EXPECT_EQ(CachedPercent(true, false, -1, 10), 0);
  EXPECT_EQ(CachedPercent(true, false, std::nan(""), 10), 0);
}

}  // namespace
}  // namespace cv
