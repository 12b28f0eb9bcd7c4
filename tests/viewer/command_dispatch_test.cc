// The command table against the fake player: log line, player calls in
// order, state changes.
#include <gtest/gtest.h>

#include <climits>

#include "tests/viewer/viewer_harness.h"
#include "viewer/command_table.h"
#include "viewer/viewer_ids.h"

namespace cv {
namespace {

using Calls = std::vector<std::string>;

struct CommandCase {
  int code;
  int arg;
  const char* log;  // null: nothing logged
  Calls calls;      // every player call, gets included
  int countdown;    // after the command; starts at -3
  bool paused;
  bool showVolume;
  int osdShowCmd;   // starts hidden
};

class CommandTableTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTableTest, LogsCallsAndState) {
  const CommandCase& c = GetParam();
  ViewerHarness h;
  h.SetUrl("file:///next.mkv");
  h.block.dwStatusBits = 2;
  h.player.position = 100.5;
  h.player.volume = 50;
  h.core.state().nOsdCountdown = -3;
  h.core.state().nOsdShowCmd = SW_HIDE;
  h.core.state().nScreenWidth = 1920;
  h.core.state().nScreenHeight = 1080;

  h.core.HandleHostCommand(c.code, c.arg);

  EXPECT_EQ(h.LogSince(0), c.log ? Calls{c.log} : Calls{});
  EXPECT_EQ(h.player.calls(), c.calls);
  const ViewerState& s = h.core.state();
  EXPECT_EQ(s.nOsdCountdown, c.countdown);
  EXPECT_EQ(s.bPaused, c.paused);
  EXPECT_EQ(s.bShowVolume, c.showVolume);
  EXPECT_EQ(s.nOsdShowCmd, c.osdShowCmd);
}

const Calls kSeekTo130_5 = {"controls.get_currentPosition", "controls.put_currentPosition(130.5)", "get_status"};
const Calls kSeekTo70_5 = {"controls.get_currentPosition", "controls.put_currentPosition(70.5)", "get_status"};
const Calls kReopen = {"controls.stop", "put_URL(file:///next.mkv)", "controls.play"};

INSTANTIATE_TEST_SUITE_P(
    AllCodes, CommandTableTest,
    ::testing::Values(
        CommandCase{2, 0, "LEFT_KEY", {"controls.fastReverse"}, -3, false, false, SW_HIDE},
        CommandCase{3, 0, "RIGHT_KEY", {"controls.fastForward"}, -3, false, false, SW_HIDE},
        CommandCase{6, 0, "PAUSE_KEY", {"controls.pause"}, 4, true, false, SW_HIDE},
        CommandCase{7, 0, "PLAY_KEY", {"controls.play"}, 4, false, false, SW_HIDE},
        CommandCase{8, 30, "SKIP_FWD", kSeekTo130_5, 4, false, false, SW_HIDE},
        CommandCase{9, 30, "SKIP_BKWD", kSeekTo70_5, 4, false, false, SW_HIDE},
        CommandCase{61, 30, "SKIP_FWD2", kSeekTo130_5, 4, false, false, SW_HIDE},
        CommandCase{62, 30, "SKIP_BKWD2", kSeekTo70_5, 4, false, false, SW_HIDE},
        CommandCase{8, -30, "SKIP_FWD", kSeekTo70_5, 4, false, false, SW_HIDE},
        CommandCase{9, -30, "SKIP_BKWD", kSeekTo130_5, 4, false, false, SW_HIDE},
        CommandCase{11, 0, "NEXT_KEY", kReopen, 8, false, false, SW_HIDE},
        CommandCase{12, 0, "PREV_KEY", kReopen, 8, false, false, SW_HIDE},
        CommandCase{13, 0, "VOL_UP_KEY",
                    {"settings.get_volume", "settings.put_volume(55)", "settings.get_volume", "get_status"},
                    4, false, true, SW_HIDE},
        CommandCase{14, 0, "VOL_DN_KEY",
                    {"settings.get_volume", "settings.put_volume(45)", "settings.get_volume", "get_status"},
                    4, false, true, SW_HIDE},
        CommandCase{20, 0, "SELECT", {}, -3, false, false, SW_HIDE},
        CommandCase{24, 0, "INFO_KEY", {}, 4, false, false, SW_SHOWNORMAL},
        CommandCase{26, 0, "MUTE_KEY", {}, -3, false, false, SW_HIDE},
        CommandCase{59, 0, "PLAY_PAUSE_KEY", {"controls.pause"}, 4, true, false, SW_HIDE},
        CommandCase{89, 0, "STOP_KEY", {"controls.stop", "close"}, -3, false, false, SW_HIDE},
        // No command: no log line, nothing done.
        CommandCase{0, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{1, 7, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{4, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{5, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{10, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{88, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{90, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{-1, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{INT_MIN, 0, nullptr, {}, -3, false, false, SW_HIDE},
        CommandCase{INT_MAX, 0, nullptr, {}, -3, false, false, SW_HIDE}));

TEST(CommandTable, KnowsExactlySeventeenCodes) {
  int known = 0;
  for (int code = -5; code < 200; ++code) known += LookupCommand(code) != nullptr;
  EXPECT_EQ(known, 17);
}

TEST(CommandDispatch, SkipTargetsAreNeitherClamped) {
  struct Case {
    int code, arg;
    double from;
    const char* put;
  } cases[] = {
      {8, 30, 100.5, "controls.put_currentPosition(130.5)"},
      {9, 30, 10.0, "controls.put_currentPosition(-20)"},
      {8, -10, 100.5, "controls.put_currentPosition(90.5)"},
      {9, INT_MIN, 0.0, "controls.put_currentPosition(2147483648)"},
      {8, 30, 7200.0, "controls.put_currentPosition(7230)"},
  };
  for (const Case& c : cases) {
    ViewerHarness h;
    h.player.position = c.from;
    h.core.HandleHostCommand(c.code, c.arg);
    EXPECT_EQ(h.player.Actions(), Calls{c.put}) << c.code << " " << c.arg << " at " << c.from;
  }
}

TEST(CommandDispatch, VolumeStepsStayWithinRangeAndShowInTitle) {
  struct Case {
    int code, from;
    const char* put;
    const char* title;
  } cases[] = {
      {13, 98, "settings.put_volume(100)", "Film - Playing -100-"},
      {13, 100, "settings.put_volume(100)", "Film - Playing -100-"},
      {14, 3, "settings.put_volume(0)", "Film - Playing -0-"},
      {14, 0, "settings.put_volume(0)", "Film - Playing -0-"},
      {14, 250, "settings.put_volume(100)", "Film - Playing -100-"},
      {13, -40, "settings.put_volume(0)", "Film - Playing -0-"},
  };
  for (const Case& c : cases) {
    ViewerHarness h;
    h.SetTitle("Film");
    h.player.status = "Playing";
    h.player.volume = c.from;
    h.core.HandleHostCommand(c.code, 0);
    EXPECT_EQ(h.player.Actions(), Calls{c.put}) << c.code << " at " << c.from;
    EXPECT_EQ(h.view.controls[IDC_TITLE].text, c.title);
  }
}

TEST(CommandDispatch, PlayPauseFollowsTheViewersOwnMemory) {
  struct Case {
    std::vector<int> codes;
    Calls actions;
    bool paused;
  } cases[] = {
      {{59}, {"controls.pause"}, true},
      {{59, 59}, {"controls.pause", "controls.play"}, false},
      {{6, 59}, {"controls.pause", "controls.play"}, false},
      {{7, 59}, {"controls.play", "controls.pause"}, true},
  };
  for (const Case& c : cases) {
    ViewerHarness h;
    h.player.SetPlayState(kPlayStatePaused);  // not consulted
    for (int code : c.codes) h.core.HandleHostCommand(code, 0);
    EXPECT_EQ(h.player.Actions(), c.actions);
    EXPECT_EQ(h.core.state().bPaused, c.paused);
  }
}

TEST(CommandDispatch, ReopenReadsTheBlocksUrlAndStatusBitsEachTime) {
  ViewerHarness h;
  h.SetUrl("file:///one.mkv");
  h.block.dwStatusBits = 1;
  h.core.state().bPlayerActive = true;
  h.block.nStartPos = 300;
  h.core.HandleHostCommand(11, 0);
  EXPECT_TRUE(h.core.state().bShowPrev);
  EXPECT_FALSE(h.core.state().bShowNext);

  h.SetUrl("file:///two.mkv");
  h.block.dwStatusBits = 2 | 4;
  h.core.HandleHostCommand(12, 0);
  EXPECT_FALSE(h.core.state().bShowPrev);
  EXPECT_TRUE(h.core.state().bShowNext);

  h.core.HandleHostCommand(11, 0);  // unchanged URL: opened again
  EXPECT_EQ(h.player.Actions(),
            (Calls{"controls.stop", "put_URL(file:///one.mkv)", "controls.play", "controls.stop",
                   "put_URL(file:///two.mkv)", "controls.play", "controls.stop", "put_URL(file:///two.mkv)",
                   "controls.play"}));
  // No start seek, and playback stays active.
  EXPECT_TRUE(h.core.state().bPlayerActive);
}

TEST(CommandDispatch, UnterminatedUrlIsCutAtTheEndOfItsField) {
  ViewerHarness h;
  std::memset(h.block.szUrl, 'u', sizeof h.block.szUrl);
  std::memset(h.block.szTitle, 't', sizeof h.block.szTitle);
  h.core.HandleHostCommand(11, 0);
  EXPECT_EQ(h.player.url, std::string(sizeof h.block.szUrl, 'u'));
  h.core.UpdateOsd();
  EXPECT_EQ(h.view.controls[IDC_TITLE].text, std::string(sizeof h.block.szTitle, 't') + " - ");
}

TEST(CommandDispatch, InfoMovesThePlayerBelowTheStripAtOnce) {
  ViewerHarness h;
  h.core.state().nScreenWidth = 1920;
  h.core.state().nScreenHeight = 1080;
  h.core.HandleHostCommand(24, 0);
  const FakeControl& player = h.view.controls[IDC_PLAYER];
  EXPECT_EQ((std::vector<int>{player.x, player.y, player.width, player.height}),
            (std::vector<int>{0, 45, 1920, 1035}));
}

TEST(CommandDispatch, AFailingPlayerCallLeavesTheRestUndone) {
  ViewerHarness h;
  h.player.FailCall("controls.put_currentPosition", 1);
  h.core.state().nOsdCountdown = -3;
  h.block.nCmdSerial = 1;
  h.block.nCmdCode = 8;
  h.block.nCmdArg = 30;
  h.core.OnTimer(IDT_COMMAND_POLL);
  // The log line and the countdown came first; the refresh never ran.
  EXPECT_EQ(h.LogSince(0), (Calls{"SKIP_FWD",
                                  "Player call failed in command: scripted failure of "
                                  "controls.put_currentPosition"}));
  EXPECT_EQ(h.core.state().nOsdCountdown, 4);
  EXPECT_EQ(h.player.calls().back(), "controls.put_currentPosition(30)");
  // The next command reaches the player again.
  h.block.nCmdSerial = 2;
  h.core.OnTimer(IDT_COMMAND_POLL);
  EXPECT_EQ(h.player.Actions().back(), "controls.put_currentPosition(30)");
  EXPECT_EQ(h.LogSince(0).back(), "SKIP_FWD");
}

}  // namespace
}  // namespace cv
