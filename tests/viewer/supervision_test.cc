// The one-second tick, run tick by tick against the fake player, with the
// display read from the frames the view was given.
#include <gtest/gtest.h>

#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

using Lines = std::vector<std::string>;

TEST(Supervision, StartSeekAtTheSecondPlayingTickInARow) {
  struct Case {
    std::vector<int> states;  // play state at each tick
    int startPos;
    int seekTick;  // 0: no tick seeks
    int activeTick;
  } cases[] = {
      {{3, 3, 3}, 125, 2, 2}, {{6, 3, 3, 3}, 125, 3, 3}, {{3, 6, 3, 2, 3, 3}, 125, 6, 6},
      {{3, 3}, 0, 0, 2},      {{3, 3}, -5, 0, 2},        {{1, 9, 10, 6}, 125, 0, 0},
  };
  for (const Case& c : cases) {
    StartedHarness h;
    h.block.nStartPos = c.startPos;
    int seekTick = 0, activeTick = 0;
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      h.player.playState = c.states[i];
      const std::size_t mark = h.Mark();
      h.Tick();
      const int tick = static_cast<int>(i) + 1;
      const Lines puts = h.Traced("player: controls.put_currentPosition", mark);
      if (!puts.empty()) {
        EXPECT_EQ(seekTick, 0) << "second seek";
        seekTick = tick;
        EXPECT_EQ(puts, Lines{"(125)"});
        // The line follows the seek, then the activation line.
        const Lines traced = h.Traced("", mark);
        auto seek =
            std::find(traced.begin(), traced.end(), "player: controls.put_currentPosition(125)");
        ASSERT_NE(seek, traced.end());
        EXPECT_EQ(*(seek + 1), "log: Reposition: StartPos: 125");
        EXPECT_EQ(*(seek + 2), "log: bPlayerActive = TRUE");
      }
      if (h.Logged("bPlayerActive = TRUE", mark)) activeTick = tick;
    }
    EXPECT_EQ(seekTick, c.seekTick) << "start " << c.startPos;
    EXPECT_EQ(activeTick, c.activeTick);
    EXPECT_EQ(h.core.start().active(), c.activeTick != 0);
  }
}

// The display's rules as a script of ticks and commands: after each step,
// whether the display is up, where the player is, what the block's start
// position holds (the write-back), and whether "OSD off" was logged.
TEST(Supervision, DisplayAndWriteBackFollowCountdownPlaybackAndBuffering) {
  constexpr int kTick = 0;
  struct Step {
    int command;  // kTick: a tick
    int playState;
    double position;
    bool up;          // texts shown
    bool stripShown;  // player below the strip
    int startPos;     // nStartPos after the step
    bool osdOff;      // "OSD off" logged at this step
  } steps[] = {
      // Countdown 8 from start-up: active from tick 2, down at tick 9.
      {kTick, 3, 125.9, true, true, 0, false},     // 1
      {kTick, 3, 125.9, true, true, 0, false},     // 2: active
      {kTick, 3, 125.9, true, true, 0, false},     // 3
      {kTick, 3, 125.9, true, true, 0, false},     // 4
      {kTick, 3, 125.9, true, true, 0, false},     // 5
      {kTick, 3, 125.9, true, true, 0, false},     // 6
      {kTick, 3, 125.9, true, true, 0, false},     // 7
      {kTick, 3, 125.9, true, true, 0, false},     // 8
      {kTick, 3, 125.9, false, false, 125, true},  // 9: down, written back (truncated)
      {kTick, 2, 20.2, false, false, 20, false},   // written also while paused
      // Buffering: up at once without a line, no write-back; down again
      // with the line once it plays.
      {kTick, 6, 30.0, true, true, 20, false},
      {kTick, 3, 30.0, false, false, 30, true},
      {kTick, 3, -3.9, false, false, -3, false},  // truncated toward zero
      // A key: up for the next four ticks, down at the fifth; nothing
      // written while it is up.
      {13, 3, 300.2, false, false, -3, false},
      {kTick, 3, 300.2, true, true, -3, false},
      {kTick, 3, 300.2, true, true, -3, false},
      {kTick, 3, 300.2, true, true, -3, false},
      {kTick, 3, 300.2, true, true, -3, false},
      {kTick, 3, 300.2, false, false, 300, true},
      // INFO_KEY: the player moves down at once, the texts show at the
      // next tick, down at the fifth tick after the command.
      {24, 3, 300.2, false, true, 300, false},
      {kTick, 3, 300.2, true, true, 300, false},
      {kTick, 3, 300.2, true, true, 300, false},
      {kTick, 3, 300.2, true, true, 300, false},
      {kTick, 3, 300.2, true, true, 300, false},
      {kTick, 3, 300.2, false, false, 300, true},
      // Media ended: the viewer goes on writing back.
      {kTick, 8, 301.0, false, false, 301, false},
  };
  StartedHarness h;
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    h.player.playState = step.playState;
    h.player.position = step.position;
    const std::size_t mark = h.Mark();
    if (step.command == kTick) {
      h.Tick();
    } else {
      h.Post(step.command);
    }
    EXPECT_EQ(h.OsdUp(), step.up) << "step " << number;
    EXPECT_EQ(h.frame().stripShown, step.stripShown) << "step " << number;
    EXPECT_EQ(h.block.nStartPos, step.startPos) << "step " << number;
    EXPECT_EQ(h.Logged("OSD off", mark), step.osdOff) << "step " << number;
  }
  EXPECT_EQ(h.Traced("player: controls.put_currentPosition", h.started), Lines{})
      << "no start seek from 0";
  // One progress line per active tick (ticks 2 to 24) and one for the
  // volume key's refresh; besides them only the activation, the four
  // "OSD off" and the two commands' names.
  const Lines log = h.Log();
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const std::string& line) { return line.rfind("CurrentPosition: ", 0) == 0; }),
            24);
  EXPECT_EQ(log.size(), 24u + 1u + 4u + 2u);
}

TEST(Supervision, LabelsFollowTheStatusBitsAndTheOsd) {
  struct Case {
    std::uint32_t bits;
    bool prev, next;
  } cases[] = {
      {0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
  for (const Case& c : cases) {
    StartedHarness h;
    h.block.dwStatusBits = c.bits;
    h.Post(11);  // NEXT_KEY reads the bits
    h.Tick();
    EXPECT_EQ(h.frame().prevShown, c.prev) << c.bits;
    EXPECT_EQ(h.frame().nextShown, c.next) << c.bits;
    EXPECT_TRUE(h.frame().textsShown);
    // Hidden with the display.
    h.PlaySteadily();
    EXPECT_FALSE(h.frame().prevShown);
    EXPECT_FALSE(h.frame().nextShown);
  }
}

TEST(Supervision, ViewerHeartbeatGrowsEveryTick) {
  StartedHarness h;
  h.block.nViewerHeartbeat = 0xFFFFFFFEu;
  for (int i = 0; i < 3; ++i) h.Tick();
  EXPECT_EQ(h.block.nViewerHeartbeat, 1u);
}

TEST(Supervision, WatchdogEndsAtTheNinthSilentTick) {
  struct Case {
    std::uint32_t heartbeat;  // where the host's counter stands (and stays)
    int endTick;
  } cases[] = {{0, 9}, {7, 10}};
  for (const Case& c : cases) {
    StartedHarness h("SageTV Client");
    h.block.nHostHeartbeat = c.heartbeat;
    int endTick = 0;
    for (int tick = 1; tick <= 12 && endTick == 0; ++tick) {
      h.Tick(false);
      if (h.view.ended) endTick = tick;
    }
    EXPECT_EQ(endTick, c.endTick) << c.heartbeat;
    const Lines log = h.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Missing hearbeat from Sage app"), 9);
    EXPECT_EQ(log.back(), "We have lost communication with Sage too long.   SHUTDOWN");
    EXPECT_TRUE(h.view.runningTimers.empty());
    EXPECT_EQ(h.player.Actions(), (Lines{"controls.stop", "close"}));
    const Lines windows = h.Traced("windows: ");
    EXPECT_EQ(windows[windows.size() - 2], "DropTopmost(1)");
  }
}

TEST(Supervision, ASkippedHeartbeatIsForgivenOnceItMovesAgain) {
  StartedHarness h;
  for (int tick = 1; tick <= 30; ++tick) h.Tick(tick % 3 != 0);  // every third tick silent
  const Lines log = h.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Missing hearbeat from Sage app"), 10);
  EXPECT_FALSE(h.view.ended);
  EXPECT_EQ(h.core.watchdog().missed(), 1);
  h.Tick();
  EXPECT_EQ(h.core.watchdog().missed(), 0);
}

// A failing call ends the tick's player part where it fails; the countdown,
// the host's raise, the heartbeat and the watchdog follow as in any tick,
// in their usual order after the failure's line.
TEST(Supervision, AFailingCallEndsThePlayerPartOnly) {
  StartedHarness h("SageTV Client");
  h.player.FailCall("get_status", 1);
  const std::size_t mark = h.Mark();
  h.Tick(false);
  EXPECT_EQ(h.Traced("log: ", mark),
            (Lines{"Player call failed in supervision tick: scripted failure of get_status",
                   "Missing hearbeat from Sage app"}));
  const Lines traced = h.Traced("", mark);
  const auto failure = std::find(traced.begin(), traced.end(),
                                 "log: Player call failed in supervision tick: scripted failure "
                                 "of get_status");
  const auto raise = std::find(traced.begin(), traced.end(), "windows: RaiseAndActivate(1)");
  ASSERT_NE(raise, traced.end());
  EXPECT_LT(failure, raise);
  EXPECT_EQ(h.block.nViewerHeartbeat, 1u);
  EXPECT_EQ(h.core.watchdog().missed(), 1);
  EXPECT_EQ(h.core.osd().countdown(), 7);
  h.Tick();
  EXPECT_EQ(h.block.nViewerHeartbeat, 2u);
  EXPECT_EQ(h.core.osd().countdown(), 6);
}

// A player that refuses every call, from the start or once playback runs:
// the viewer still beats every tick, so the library's guard keeps quiet,
// and it still ends at the ninth tick without the host, the panels shown
// again and the host window back in its place.
TEST(Supervision, APlayerThatRefusesEveryCallStillBeatsAndEndsWithoutTheHost) {
  for (const bool playingFirst : {false, true}) {
    SCOPED_TRACE(playingFirst ? "refusing once playback runs" : "refusing from the start");
    StartupHarness h;
    h.core.InitDialog();
    h.windows.SetVisible(h.host, true);
    if (playingFirst) {
      h.player.playState = kPlayStatePlaying;
      for (int tick = 0; tick < 12; ++tick) h.Tick();
      ASSERT_TRUE(h.core.start().active());
    }
    ASSERT_FALSE(h.windows.Window(h.panel)->visible);
    h.player.FailEveryCall();
    const std::uint32_t beatsBefore = h.block.nViewerHeartbeat;
    const std::size_t mark = h.Mark();
    constexpr int kBeatingTicks = 30;
    for (int tick = 0; tick < kBeatingTicks; ++tick) h.Tick();
    EXPECT_EQ(h.block.nViewerHeartbeat, beatsBefore + kBeatingTicks);
    const Lines log = h.Traced("log: ", mark);
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kBeatingTicks)) << "one line per tick";
    for (const std::string& line : log) {
      EXPECT_EQ(line.rfind("Player call failed in supervision tick: scripted failure of ", 0), 0u)
          << line;
    }
    EXPECT_FALSE(h.view.ended);

    int endTick = 0;
    for (int tick = 1; tick <= 12 && endTick == 0; ++tick) {
      h.Tick(false);
      EXPECT_EQ(h.block.nViewerHeartbeat, beatsBefore + kBeatingTicks + tick);
      if (h.view.ended) endTick = tick;
    }
    EXPECT_EQ(endTick, 9);
    EXPECT_TRUE(h.Logged("We have lost communication with Sage too long.   SHUTDOWN"));
    EXPECT_TRUE(h.view.runningTimers.empty());
    EXPECT_EQ(h.windows.Window(h.host)->placement.rcNormalPosition, (WinRect{100, 50, 900, 650}));
    h.core.DestroyWindow();
    EXPECT_TRUE(h.windows.Window(h.panel)->visible);
  }
}

TEST(Supervision, OsdRefreshShowsTheTimesOnceActive) {
  StartedHarness h;
  h.SetTitle("Film");
  h.player.playState = kPlayStatePlaying;
  h.player.status = "Playing";
  h.player.duration = 754.6;
  h.player.durationString = "12:34";
  h.player.position = 61.9;
  h.player.positionString = "01:01";
  h.player.downloadProgress = 42;
  h.Tick();
  EXPECT_EQ(h.frame().position, "") << "times wait for active playback";
  EXPECT_EQ(h.frame().title, "Film - Playing");
  EXPECT_EQ(h.frame().progressUpper, 300);
  const std::size_t mark = h.Mark();
  h.Tick();
  EXPECT_EQ(h.frame().progressUpper, 754);
  EXPECT_EQ(h.frame().progressPos, 61);
  EXPECT_EQ(h.frame().position, "01:01");
  EXPECT_EQ(h.frame().duration, "12:34");
  EXPECT_TRUE(h.Logged("CurrentPosition: 01:01  DownloadProgress: 42%", mark));
}

TEST(PlayStateChange, LogsEveryStateWithItsWordAndTheStatus) {
  const char* words[] = {"Undefined",   "Stopped",       "Paused",    "Playing",
                         "ScanForward", "ScanReverse",   "Buffering", "Waiting",
                         "MediaEnded",  "Transitioning", "Ready",     "Reconnecting"};
  ViewerHarness h;
  h.player.status = "Some status";
  for (int state = 0; state < 12; ++state) {
    h.core.OnPlayStateChange(state);
    EXPECT_EQ(h.LogSince(0).back(), std::string("PlayState(") + std::to_string(state) + ") " +
                                        words[state] + " (Some status)");
  }
  h.core.OnPlayStateChange(12);
  EXPECT_EQ(h.LogSince(0).back(), "PlayState(12) Unknown (Some status)");
  h.core.OnPlayStateChange(-1);
  EXPECT_EQ(h.LogSince(0).back(), "PlayState(-1) Unknown (Some status)");

  h.player.status = std::string(100000, 's');
  h.core.OnPlayStateChange(3);
  EXPECT_EQ(h.LogSince(0).back(), "PlayState(3) Playing (" + h.player.status + ")");

  h.player.FailCall("get_status", 1);
  h.core.OnPlayStateChange(3);
  EXPECT_EQ(h.LogSince(0).back(),
            "Player call failed in PlayStateChange: scripted failure of get_status");
  // The state change raised by the player reaches the handler.
  h.player.SetPlayStateChangeHandler([&h](int state) { h.core.OnPlayStateChange(state); });
  h.player.status = "Paused";
  h.player.SetPlayState(kPlayStatePaused);
  EXPECT_EQ(h.LogSince(0).back(), "PlayState(2) Paused (Paused)");
}

}  // namespace
}  // namespace cv
