// The commands against the fake player: log line, player calls in order,
// and how long each keeps the on-screen display up.
#include <gtest/gtest.h>

#include <climits>

#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

using Calls = std::vector<std::string>;

// Tick counts start at 0, so a negative value cannot be mistaken for one.
constexpr int kEnds = -1;

struct CommandCase {
  int code;
  int arg;
  const char* log;  // null: nothing logged
  Calls calls;      // every player call, gets included, on a fresh viewer
  // Ticks for which the display is up after the command, given to it while
  // playback runs with the display down; kEnds: the viewer ends.
  int ticksUp;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Failure messages then show the code and argument instead of raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << "code " << c.code << " arg " << c.arg;
}

class CommandTableTest : public ::testing::TestWithParam<CommandCase> {};

// Uses two viewers for each case. The first is fresh, so its log and call list hold nothing but
// the command's own entries. The second is already playing and serves only to measure the display
// time.
TEST_P(CommandTableTest, LogsCallsAndDisplayTime) {
  const CommandCase& c = GetParam();
  {
    ViewerHarness h;
    h.SetUrl("file:///next.mkv");
    h.player.position = 100.5;
    h.player.volume = 50;
    h.core.HandleHostCommand(c.code, c.arg);
    // A null log expects an empty list, not a list with one empty line; the test also keeps null
    // away from the string constructor.
    EXPECT_EQ(h.LogSince(0), c.log ? Calls{c.log} : Calls{});
    EXPECT_EQ(h.player.calls(), c.calls);
  }
  StartedHarness h;
  h.PlaySteadily();
  // If the display were still up here, its remaining time would be counted as the command's.
  ASSERT_FALSE(h.OsdUp());
  h.core.HandleHostCommand(c.code, c.arg);
  const int ticks = h.TicksUntilOsdDown();
  // One is taken off the helper's count: 5 matches the 4 of PAUSE_KEY, and 1 matches the 0 of
  // SELECT. Once the viewer has ended the count means nothing and kEnds replaces it.
  EXPECT_EQ(h.view.ended ? kEnds : ticks - 1, c.ticksUp);
}

// The target is relative, so the position is read before it is written: 100.5 + 30 = 130.5.
// Skipping back by -30 gives the same list.
const Calls kSeekTo130_5 = {"controls.get_currentPosition", "controls.put_currentPosition(130.5)",
                            "get_status"};
// 100.5 - 30 = 70.5, reached by skipping back 30 or forward -30.
const Calls kSeekTo70_5 = {"controls.get_currentPosition", "controls.put_currentPosition(70.5)",
                           "get_status"};
// NEXT_KEY and PREV_KEY expect this same list: the player gets the block's URL and is not told the
// direction.
const Calls kReopen = {"controls.stop", "put_URL(file:///next.mkv)", "controls.play"};

// A negative argument turns a skip round. The volume moves by 5 from 50 and is read once more
// after the write. SELECT and MUTE_KEY are logged but neither reach the player nor raise the
// display. The ignored codes include direct neighbours of real ones, such as 10, 88 and 90, and
// both ends of int.
INSTANTIATE_TEST_SUITE_P(
    AllCodes, CommandTableTest,
    ::testing::Values(CommandCase{2, 0, "LEFT_KEY", {"controls.fastReverse"}, 0},
                      CommandCase{3, 0, "RIGHT_KEY", {"controls.fastForward"}, 0},
                      CommandCase{6, 0, "PAUSE_KEY", {"controls.pause"}, 4},
                      CommandCase{7, 0, "PLAY_KEY", {"controls.play"}, 4},
                      CommandCase{8, 30, "SKIP_FWD", kSeekTo130_5, 4},
                      CommandCase{9, 30, "SKIP_BKWD", kSeekTo70_5, 4},
                      CommandCase{61, 30, "SKIP_FWD2", kSeekTo130_5, 4},
                      CommandCase{62, 30, "SKIP_BKWD2", kSeekTo70_5, 4},
                      CommandCase{8, -30, "SKIP_FWD", kSeekTo70_5, 4},
                      CommandCase{9, -30, "SKIP_BKWD", kSeekTo130_5, 4},
                      CommandCase{11, 0, "NEXT_KEY", kReopen, 8},
                      CommandCase{12, 0, "PREV_KEY", kReopen, 8},
                      CommandCase{13,
                                  0,
                                  "VOL_UP_KEY",
                                  {"settings.get_volume", "settings.put_volume(55)",
                                   "settings.get_volume", "get_status"},
                                  4},
                      CommandCase{14,
                                  0,
                                  "VOL_DN_KEY",
                                  {"settings.get_volume", "settings.put_volume(45)",
                                   "settings.get_volume", "get_status"},
                                  4},
                      CommandCase{20, 0, "SELECT", {}, 0}, CommandCase{24, 0, "INFO_KEY", {}, 4},
                      CommandCase{26, 0, "MUTE_KEY", {}, 0},
                      CommandCase{59, 0, "PLAY_PAUSE_KEY", {"controls.pause"}, 4},
                      CommandCase{89, 0, "STOP_KEY", {"controls.stop", "close"}, kEnds},
                      // No command: no log line, nothing done.
                      CommandCase{0, 0, nullptr, {}, 0}, CommandCase{1, 7, nullptr, {}, 0},
                      CommandCase{4, 0, nullptr, {}, 0}, CommandCase{5, 0, nullptr, {}, 0},
                      CommandCase{10, 0, nullptr, {}, 0}, CommandCase{88, 0, nullptr, {}, 0},
                      CommandCase{90, 0, nullptr, {}, 0}, CommandCase{-1, 0, nullptr, {}, 0},
                      CommandCase{INT_MIN, 0, nullptr, {}, 0},
                      CommandCase{INT_MAX, 0, nullptr, {}, 0}));

// A target before the start or past any likely length goes to the player as computed: 10 - 30
// gives -20. With INT_MIN the skip back is 0 + 2147483648, which does not fit in an int, so the
// sum has to be done in double.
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
    // Actions() leaves out the reads that calls() lists, so the position query does not appear
    // here.
    EXPECT_EQ(h.player.Actions(), Calls{c.put}) << c.code << " " << c.arg << " at " << c.from;
  }
}

// The step is added to the player's raw volume and the sum is then limited to 0..100: 98 + 5 = 103
// becomes 100, and 3 - 5 = -2 becomes 0. The case of 250 fixes that order: 245 is cut to 100,
// whereas limiting first would give 95. At either end the unchanged value is still sent.
TEST(CommandDispatch, VolumeStepsStayWithinRangeAndShowInTitleUntilTheDisplayGoes) {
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
    StartedHarness h;
    h.SetTitle("Film");
    h.player.status = "Playing";
    h.PlaySteadily();
    h.player.volume = c.from;
    h.core.HandleHostCommand(c.code, 0);
    EXPECT_EQ(h.player.Actions(), Calls{c.put}) << c.code << " at " << c.from;
    EXPECT_EQ(h.frame().title, c.title) << "at once, without waiting for the tick";
    h.Tick();
    EXPECT_EQ(h.frame().title, c.title) << "on every refresh while the display is up";
    // Called only for the ticks it runs. The title is compared one tick later, so the test does
    // not depend on what the dropping tick itself draws.
    h.TicksUntilOsdDown();
    h.Tick();
    EXPECT_EQ(h.frame().title, "Film - Playing") << "gone with the display";
  }
}

// The player reports paused throughout, yet the first 59 sends a pause, because the viewer's own
// flag starts false. Code 6 sets the flag, so a following 59 plays; code 7 leaves it false, so a
// following 59 pauses.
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
    EXPECT_EQ(h.core.paused(), c.paused);
  }
}

TEST(CommandDispatch, ReopenReadsTheBlocksUrlAndStatusBitsEachTime) {
  StartedHarness h;
  // A start position is given so that a seek to it after a reopen would show among the actions.
  h.block.nStartPos = 300;
  h.PlaySteadily();
  // Drops the calls made during start-up, leaving only those of the steps to compare.
  h.player.ClearCalls();
  struct Step {
    int code;
    const char* url;
    // Value 1 shows the PREV label and value 2 the NEXT label; value 4 changes neither, as the
    // second step shows.
    std::uint32_t bits;
    bool prev, next;  // labels shown at the next tick
  } steps[] = {
      {11, "file:///one.mkv", 1, true, false},
      {12, "file:///two.mkv", 2 | 4, false, true},
      {11, nullptr, 3, true, true},  // unchanged URL: opened again
  };
  Calls expected;
  for (const Step& step : steps) {
    if (step.url != nullptr) h.SetUrl(step.url);
    h.block.dwStatusBits = step.bits;
    h.core.HandleHostCommand(step.code, 0);
    expected.insert(expected.end(), {"controls.stop", "put_URL(" + std::string(h.block.szUrl) + ")",
                                     "controls.play"});
    h.Tick();
    EXPECT_EQ(h.frame().prevShown, step.prev) << step.bits;
    EXPECT_EQ(h.frame().nextShown, step.next) << step.bits;
  }
  // No start seek, and playback stays active.
  EXPECT_EQ(h.player.Actions(), expected);
  EXPECT_TRUE(h.core.start().active());
}

// Both fields are filled to the last byte with no terminator. A reader that looked for one would
// run on into the memory behind the field, so the expected lengths are exactly the field sizes.
TEST(CommandDispatch, UnterminatedUrlIsCutAtTheEndOfItsField) {
  ViewerHarness h;
  std::memset(h.block.szUrl, 'u', sizeof h.block.szUrl);
  std::memset(h.block.szTitle, 't', sizeof h.block.szTitle);
  h.core.HandleHostCommand(11, 0);
  EXPECT_EQ(h.player.url, std::string(sizeof h.block.szUrl, 'u'));
  h.Tick();
  // No status was set, so nothing follows the separator.
  EXPECT_EQ(h.frame().title, std::string(sizeof h.block.szTitle, 't') + " - ");
}

TEST(CommandDispatch, AFailingPlayerCallLeavesTheRestUndone) {
  StartedHarness h;
  h.PlaySteadily();
  // The single failure is used up by the first post, which lets the second one through.
  h.player.FailCall("controls.put_currentPosition", 1);
  const std::size_t mark = h.Mark();
  const OsdFrame before = h.frame();
  h.Post(8, 30);
  // The log line and the display time came first; the refresh never ran.
  EXPECT_EQ(h.LogSince(mark), (Calls{"SKIP_FWD",
                                     "Player call failed in command: scripted failure of "
                                     "controls.put_currentPosition"}));
  EXPECT_EQ(h.core.osd().countdown(), 4);
  EXPECT_EQ(h.frame(), before);
  // The fake records a call even when it fails. The position stays at 0, so the second skip below
  // also asks for 30 and not 60.
  EXPECT_EQ(h.player.calls().back(), "controls.put_currentPosition(30)");
  // The next command reaches the player again.
  h.Post(8, 30);
  EXPECT_EQ(h.player.Actions().back(), "controls.put_currentPosition(30)");
  EXPECT_EQ(h.LogSince(mark).back(), "CurrentPosition:   DownloadProgress: 0%");
  // The second to last line: the command is logged before the refresh adds its own line.
  EXPECT_EQ(h.LogSince(mark).end()[-2], "SKIP_FWD");
}

}  // namespace
}  // namespace cv
