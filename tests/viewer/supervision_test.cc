// The one-second tick, run tick by tick against the fake player.
#include <gtest/gtest.h>

#include "tests/viewer/viewer_harness.h"
#include "viewer/viewer_ids.h"

namespace cv {
namespace {

using Lines = std::vector<std::string>;

// A harness in the state the dialog's initialisation leaves: OSD up with
// countdown 8, host beating.
struct TickHarness : ViewerHarness {
  TickHarness() {
    core.state().nOsdShowCmd = SW_SHOWNORMAL;
    core.state().nOsdCountdown = 8;
    core.state().nScreenWidth = 1920;
    core.state().nScreenHeight = 1080;
  }
  // One tick with the host's heartbeat moving first.
  void Tick(bool hostBeats = true) {
    if (hostBeats) ++block.nHostHeartbeat;
    core.OnTimer(IDT_SUPERVISE);
  }
  bool OsdUp() { return view.controls[IDC_TITLE].visible; }
  int PlayerTop() { return view.controls[IDC_PLAYER].y; }
  // Runs ticks until the OSD is down; the number of ticks it took.
  int TicksUntilOsdDown(int limit = 20) {
    for (int tick = 1; tick <= limit; ++tick) {
      Tick();
      if (!OsdUp()) return tick;
    }
    return -1;
  }
};

TEST(Supervision, StartSeekAtTheSecondPlayingTickInARow) {
  struct Case {
    std::vector<int> states;  // play state at each tick
    int startPos;
    int seekTick;             // 0: no tick seeks
    int activeTick;
  } cases[] = {
      {{3, 3, 3}, 125, 2, 2},
      {{6, 3, 3, 3}, 125, 3, 3},
      {{3, 6, 3, 2, 3, 3}, 125, 6, 6},
      {{3, 3}, 0, 0, 2},
      {{3, 3}, -5, 0, 2},
      {{1, 9, 10, 6}, 125, 0, 0},
  };
  for (const Case& c : cases) {
    TickHarness h;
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
        auto seek = std::find(traced.begin(), traced.end(), "player: controls.put_currentPosition(125)");
        ASSERT_NE(seek, traced.end());
        EXPECT_EQ(*(seek + 1), "log: Reposition: StartPos: 125");
        EXPECT_EQ(*(seek + 2), "log: bPlayerActive = TRUE");
      }
      if (h.Logged("bPlayerActive = TRUE", mark)) activeTick = tick;
    }
    EXPECT_EQ(seekTick, c.seekTick) << "start " << c.startPos;
    EXPECT_EQ(activeTick, c.activeTick);
    EXPECT_EQ(h.core.state().bPlayerActive, c.activeTick != 0);
  }
}

TEST(Supervision, OsdStaysUpForTheCountdownThenGoesDownWithWriteBack) {
  TickHarness h;
  h.player.playState = kPlayStatePlaying;
  h.player.position = 125.9;
  // Countdown 8 from start-up: playback active from tick 2, down at tick 9.
  EXPECT_EQ(h.TicksUntilOsdDown(), 9);
  EXPECT_TRUE(h.Logged("OSD off"));
  EXPECT_EQ(h.PlayerTop(), 0);
  EXPECT_EQ(h.view.controls[IDC_PLAYER].height, 1080);
  EXPECT_EQ(h.block.nStartPos, 125);
  EXPECT_FALSE(h.core.state().bShowVolume);

  // A key with countdown 4: up for the next four ticks, down at the fifth;
  // no write-back while it is up.
  h.core.HandleHostCommand(13, 0);
  EXPECT_TRUE(h.core.state().bShowVolume);
  h.player.position = 300.2;
  const std::size_t mark = h.Mark();
  EXPECT_EQ(h.TicksUntilOsdDown(), 5);
  EXPECT_EQ(h.LogSince(mark).size(), 6u) << "five progress lines and OSD off";
  EXPECT_EQ(h.block.nStartPos, 300);
  EXPECT_EQ(h.Traced("player: controls.put_currentPosition", mark), Lines{});
  // The OSD came up without a log line of its own.
  EXPECT_EQ(std::count(h.trace.begin() + mark, h.trace.end(), "log: OSD off"), 1);
}

TEST(Supervision, WriteBackOnlyWhileDownAndNotBuffering) {
  TickHarness h;
  h.player.playState = kPlayStatePlaying;
  h.player.position = 10.7;
  ASSERT_EQ(h.TicksUntilOsdDown(), 9);
  h.player.SetPlayState(kPlayStatePaused);
  h.player.position = 20.2;
  h.Tick();
  EXPECT_EQ(h.block.nStartPos, 20) << "written also while paused";

  h.player.playState = kPlayStateBuffering;
  h.player.position = 30.0;
  std::size_t mark = h.Mark();
  h.Tick();
  EXPECT_TRUE(h.OsdUp());
  EXPECT_EQ(h.PlayerTop(), 45);
  EXPECT_EQ(h.block.nStartPos, 20);
  EXPECT_FALSE(h.Logged("OSD off", mark));

  h.player.playState = kPlayStatePlaying;
  mark = h.Mark();
  h.Tick();
  EXPECT_FALSE(h.OsdUp());
  EXPECT_TRUE(h.Logged("OSD off", mark));
  EXPECT_EQ(h.block.nStartPos, 30);

  h.player.position = -3.9;  // truncated toward zero
  h.Tick();
  EXPECT_EQ(h.block.nStartPos, -3);
}

TEST(Supervision, InfoKeyShowsTheStripAndItHidesAtTheFifthTick) {
  TickHarness h;
  h.player.playState = kPlayStatePlaying;
  ASSERT_EQ(h.TicksUntilOsdDown(), 9);
  h.core.HandleHostCommand(24, 0);
  EXPECT_EQ(h.PlayerTop(), 45) << "moved at once";
  EXPECT_FALSE(h.OsdUp()) << "controls show at the next tick";
  h.Tick();
  EXPECT_TRUE(h.OsdUp());
  EXPECT_EQ(h.TicksUntilOsdDown(), 4);  // ticks 2..5 after the command
}

TEST(Supervision, LabelsFollowTheStatusBitsAndTheOsd) {
  struct Case {
    std::uint32_t bits;
    bool prev, next;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
  for (const Case& c : cases) {
    TickHarness h;
    h.block.dwStatusBits = c.bits;
    h.block.nCmdSerial = 1;
    h.block.nCmdCode = 11;  // NEXT_KEY reads the bits
    h.core.OnTimer(IDT_COMMAND_POLL);
    h.Tick();
    EXPECT_EQ(h.view.controls[IDC_PREV_LABEL].visible, c.prev) << c.bits;
    EXPECT_EQ(h.view.controls[IDC_NEXT_LABEL].visible, c.next) << c.bits;
    EXPECT_TRUE(h.view.controls[IDC_POSITION].visible);
  }
}

TEST(Supervision, ViewerHeartbeatGrowsEveryTick) {
  TickHarness h;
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
    TickHarness h;
    h.windows.AddWindow({"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false, {}});
    h.core.SaveAndParkHostWindow();
    h.block.nHostHeartbeat = c.heartbeat;
    int endTick = 0;
    for (int tick = 1; tick <= 12 && endTick == 0; ++tick) {
      h.Tick(false);
      if (h.view.endResult) endTick = tick;
    }
    EXPECT_EQ(endTick, c.endTick) << c.heartbeat;
    const Lines log = h.LogSince(0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Missing hearbeat from Sage app"), 9);
    EXPECT_EQ(log.back(), "We have lost communication with Sage too long.   SHUTDOWN");
    EXPECT_EQ(*h.view.endResult, IDOK);
    EXPECT_TRUE(h.view.runningTimers.empty());
    EXPECT_EQ(h.player.Actions(), (Lines{"controls.stop", "close"}));
    const Lines windows = h.Traced("windows: ");
    EXPECT_EQ(windows[windows.size() - 2], "DropTopmost(1)");
  }
}

TEST(Supervision, ASkippedHeartbeatIsForgivenOnceItMovesAgain) {
  TickHarness h;
  for (int tick = 1; tick <= 30; ++tick) h.Tick(tick % 3 != 0);  // every third tick silent
  const Lines log = h.LogSince(0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Missing hearbeat from Sage app"), 10);
  EXPECT_FALSE(h.view.endResult);
  EXPECT_EQ(h.core.state().nMissedHeartbeats, 1);
  h.Tick();
  EXPECT_EQ(h.core.state().nMissedHeartbeats, 0);
}

TEST(Supervision, AFailingCallEndsThatTickOnlyAndSkipsItsHeartbeat) {
  TickHarness h;
  h.player.FailCall("get_status", 1);
  h.Tick();
  EXPECT_EQ(h.LogSince(0), Lines{"Player call failed in supervision tick: scripted failure of get_status"});
  EXPECT_EQ(h.block.nViewerHeartbeat, 0u);
  EXPECT_EQ(h.core.state().nOsdCountdown, 8);
  h.Tick();
  EXPECT_EQ(h.block.nViewerHeartbeat, 1u);
  EXPECT_EQ(h.core.state().nOsdCountdown, 7);
}

TEST(Supervision, OsdRefreshShowsTheTimesOnceActive) {
  TickHarness h;
  h.SetTitle("Film");
  h.player.playState = kPlayStatePlaying;
  h.player.status = "Playing";
  h.player.duration = 754.6;
  h.player.durationString = "12:34";
  h.player.position = 61.9;
  h.player.positionString = "01:01";
  h.player.downloadProgress = 42;
  h.Tick();
  EXPECT_EQ(h.view.controls[IDC_POSITION].text, "") << "times wait for active playback";
  EXPECT_EQ(h.view.controls[IDC_TITLE].text, "Film - Playing");
  const std::size_t mark = h.Mark();
  h.Tick();
  const FakeControl& bar = h.view.controls[IDC_PLAY_PROGRESS];
  EXPECT_EQ((std::vector<int>{bar.rangeLower, bar.rangeUpper, bar.pos}), (std::vector<int>{0, 754, 61}));
  EXPECT_EQ(h.view.controls[IDC_POSITION].text, "01:01");
  EXPECT_EQ(h.view.controls[IDC_DURATION].text, "12:34");
  EXPECT_TRUE(h.Logged("CurrentPosition: 01:01  DownloadProgress: 42%", mark));
}

TEST(PlayStateChange, LogsEveryStateWithItsWordAndTheStatus) {
  const char* words[] = {"Undefined", "Stopped",    "Paused",        "Playing", "ScanForward", "ScanReverse",
                         "Buffering", "Waiting",    "MediaEnded",    "Transitioning", "Ready", "Reconnecting"};
  ViewerHarness h;
  h.player.status = "Some status";
  for (int state = 0; state < 12; ++state) {
    h.core.OnPlayStateChange(state);
    EXPECT_EQ(h.LogSince(0).back(), std::string("PlayState(") + std::to_string(state) + ") " + words[state] +
                                         " (Some status)");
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
  EXPECT_EQ(h.LogSince(0).back(), "Player call failed in PlayStateChange: scripted failure of get_status");
  // The state change raised by the player reaches the handler.
  h.player.SetPlayStateChangeHandler([&h](int state) { h.core.OnPlayStateChange(state); });
  h.player.status = "Paused";
  h.player.SetPlayState(kPlayStatePaused);
  EXPECT_EQ(h.LogSince(0).back(), "PlayState(2) Paused (Paused)");
}

}  // namespace
}  // namespace cv
