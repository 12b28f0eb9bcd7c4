#include "bridge/keep_alive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/display_link.h"
#include "bridge/taskbar_guard.h"
#include "bridge/testing/fake_display.h"
#include "platform/display_mode_keeper.h"
#include "platform/testing/mem_env.h"
#include "tests/support/wait_until.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

// How many threads of this process carry `name`.
int ThreadsNamed(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

// The thread runs on a clock that moves only when the test steps it: each
// Cycles(n) lets exactly n periods pass and returns once the thread has
// finished the last of them (it waits again).
class KeepAliveTest : public ::testing::Test {
 protected:
  KeepAliveTest() {
    std::memset(&block_, 0, sizeof block_);
    FakeWindow panel;
    panel.className = panel.title = "tint2";
    panel.type = FakeWindowType::kDock;
    panel_ = fake_.AddWindow(panel);
  }

  DisplayFactory Connect() { return display_.Factory(); }
  bool Start(KeepAlive& keepAlive, DisplayFactory connect, LogSink& log = DiscardingLogSink()) {
    const long waits = clock_.waits();
    if (!keepAlive.Start(clock_, block_, launch_, std::move(connect), 1s, log, ":3")) return false;
    return clock_.AwaitWaits(waits + 1);  // the panel's state is recorded
  }
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) {
      const long waits = clock_.waits();
      ASSERT_TRUE(clock_.Step());
      ASSERT_TRUE(clock_.AwaitWaits(waits + 1));
    }
  }
  std::uint32_t HostBeats() { return LoadField(block_.nHostHeartbeat); }
  bool PanelVisible() { return fake_.Window(panel_)->visible; }

  ManualClock clock_;
  ViewerCommandBlock block_;
  FakeDisplay display_;
  FakeWindowSystem& fake_ = display_.windows();
  WindowHandle panel_ = kNoWindow;
  LaunchState launch_;
};

TEST_F(KeepAliveTest, BeatsOncePerSecondAndStopsAtOnce) {
  const Clock::TimePoint start = clock_.Now();
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Connect()));
  EXPECT_FALSE(keepAlive.Start(clock_, block_, launch_, Connect()));  // runs already
  EXPECT_EQ(ThreadsNamed(KeepAlive::kThreadName), 1) << "named, for the host's thread list";
  EXPECT_EQ(HostBeats(), 0u);  // the first beat comes one period after the start

  Cycles(5);
  EXPECT_EQ(HostBeats(), 5u);
  EXPECT_EQ(clock_.Now() - start, 5s);

  // Stop wakes the waiting thread; no time passes on this clock.
  keepAlive.Stop();
  EXPECT_FALSE(keepAlive.running());
  // (A joined thread may linger in /proc for a moment.)
  EXPECT_TRUE(testing::WaitUntil([] { return ThreadsNamed(KeepAlive::kThreadName) == 0; }));
  clock_.Advance(10s);
  EXPECT_EQ(HostBeats(), 5u);
  keepAlive.Stop();  // again: nothing happens

  // A stopped keep-alive can be started again.
  ASSERT_TRUE(Start(keepAlive, Connect()));
  Cycles(1);
  EXPECT_EQ(HostBeats(), 6u);
  EXPECT_TRUE(fake_.Calls().empty()) << "no title launched: the panels are never looked at";
}

// After a stall (a suspended machine) the beats go on from now: one beat,
// not a burst that catches up.
TEST_F(KeepAliveTest, AStallGivesOneBeatNotABurst) {
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Connect()));
  const long waits = clock_.waits();
  clock_.Advance(60s);
  ASSERT_TRUE(clock_.AwaitWaits(waits + 1));
  EXPECT_EQ(HostBeats(), 1u);
  const Clock::TimePoint afterStall = clock_.Now();
  Cycles(1);
  EXPECT_EQ(HostBeats(), 2u);
  EXPECT_EQ(clock_.Now() - afterStall, 1s);
}

TEST_F(KeepAliveTest, DestructorJoinsARunningThread) {
  {
    KeepAlive keepAlive;
    ASSERT_TRUE(Start(keepAlive, Connect()));
    Cycles(1);
  }
  clock_.Advance(5s);
  EXPECT_EQ(HostBeats(), 1u);
}

// The guard's still cycles through the thread itself, on the test's clock.
TEST_F(KeepAliveTest, GuardRestoresTheMarkedPanelAfterTheStillCycles) {
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Connect()));
  NoteLaunch(launch_);
  fake_.ShowWindow(panel_, SW_HIDE);  // the viewer hid (and marked) it, then never ticked
  Cycles(TaskbarGuard::kStillCyclesBeforeRestore - 1);
  EXPECT_FALSE(PanelVisible());
  Cycles(1);
  EXPECT_TRUE(PanelVisible());
  EXPECT_EQ(HostBeats(), static_cast<std::uint32_t>(TaskbarGuard::kStillCyclesBeforeRestore));
}

// No X server when the host starts, and later one that ends and starts
// again: the heartbeat never misses a cycle, and the guard works on the
// display, its panels and its mode, as soon as it answers.
TEST_F(KeepAliveTest, TheGuardFollowsTheDisplayThroughItsAbsenceAndRestart) {
  display_.End();
  RecordingLog log;
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Connect(), log));
  const std::string lost =
      "X display :3 unreachable: the taskbar guard connects again when it answers";
  const std::string back = "X display :3 reachable again";
  EXPECT_EQ(log.Lines(), std::vector<std::string>{lost});
  Cycles(20);
  display_.StartAgain();
  const int longestRetry = static_cast<int>(DisplayLink::kLongestRetry / 1s);
  Cycles(longestRetry);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{lost, back}));

  FakeDisplayModes& modes = display_.modes();
  modes.AddCrtc(1, {0, 0, 1920, 1080}, 60, {FakeMode1080(60, 60), FakeMode1080(24, 24)});
  for (int round = 0; round < 2; ++round) {
    NoteLaunch(launch_);
    fake_.ShowWindow(panel_, SW_HIDE);  // the viewer hid it and switched the mode, then was killed
    ASSERT_TRUE(DisplayModeKeeper(modes).Switch(1, 60, 24));
    Cycles(TaskbarGuard::kStillCyclesBeforeRestore);
    EXPECT_TRUE(PanelVisible()) << "round " << round;
    EXPECT_EQ(modes.Shown(1), 60u) << "round " << round;
    display_.End();
    Cycles(3);
    display_.StartAgain();
    Cycles(longestRetry);
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{lost, back, lost, back, lost, back}));
  EXPECT_EQ(HostBeats(),
            static_cast<std::uint32_t>(20 + 3 * longestRetry +
                                       2 * (TaskbarGuard::kStillCyclesBeforeRestore + 3)));
}

TEST_F(KeepAliveTest, RunsWithoutADisplay) {
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, [] { return std::unique_ptr<DisplayConnection>(); }));
  NoteLaunch(launch_);
  Cycles(1100);
  EXPECT_EQ(HostBeats(), 1100u);
}

}  // namespace
}  // namespace cv
