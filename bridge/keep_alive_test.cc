#include "bridge/keep_alive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/taskbar_guard.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/mem_env.h"
#include "tests/support/wait_until.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

// Hands the thread a window system that forwards to a fake the test keeps.
class ForwardingWindows : public WindowSystem {
 public:
  explicit ForwardingWindows(FakeWindowSystem& fake) : fake_(fake) {}
  WindowHandle FindWindow(const std::string& c, const std::string& t) override {
    return fake_.FindWindow(c, t);
  }
  bool IsWindow(WindowHandle w) override { return fake_.IsWindow(w); }
  bool IsWindowVisible(WindowHandle w) override { return fake_.IsWindowVisible(w); }
  void ShowWindow(WindowHandle w, int cmd) override { fake_.ShowWindow(w, cmd); }
  bool GetWindowPlacement(WindowHandle w, WINDOWPLACEMENT* p) override {
    return fake_.GetWindowPlacement(w, p);
  }
  bool SetWindowPlacement(WindowHandle w, const WINDOWPLACEMENT& p) override {
    return fake_.SetWindowPlacement(w, p);
  }
  void RaiseAndActivate(WindowHandle w) override { fake_.RaiseAndActivate(w); }
  void DropTopmost(WindowHandle w) override { fake_.DropTopmost(w); }
  void MovePointer(int x, int y) override { fake_.MovePointer(x, y); }
  ScreenSize PrimaryScreenSize() override { return fake_.PrimaryScreenSize(); }
  WinRect PrimaryMonitor(WinPoint near) override { return fake_.PrimaryMonitor(near); }
  std::vector<WindowHandle> FindDesktopPanels() override { return fake_.FindDesktopPanels(); }
  std::vector<WindowHandle> FindMarkedWindows() override { return fake_.FindMarkedWindows(); }
  void KeepAboveDesktop(WindowHandle w) override { fake_.KeepAboveDesktop(w); }

 private:
  FakeWindowSystem& fake_;
};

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

  WindowSystemFactory Windows() {
    return [this] { return std::make_unique<ForwardingWindows>(fake_); };
  }
  bool Start(KeepAlive& keepAlive, WindowSystemFactory windows) {
    const long waits = clock_.waits();
    if (!keepAlive.Start(clock_, block_, launch_, std::move(windows))) return false;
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
  FakeWindowSystem fake_;
  WindowHandle panel_ = kNoWindow;
  LaunchState launch_;
};

TEST_F(KeepAliveTest, BeatsOncePerSecondAndStopsAtOnce) {
  const Clock::TimePoint start = clock_.Now();
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Windows()));
  EXPECT_FALSE(keepAlive.Start(clock_, block_, launch_, Windows()));  // runs already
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
  ASSERT_TRUE(Start(keepAlive, Windows()));
  Cycles(1);
  EXPECT_EQ(HostBeats(), 6u);
  EXPECT_TRUE(fake_.Calls().empty()) << "no title launched: the panels are never looked at";
}

// After a stall (a suspended machine) the beats go on from now: one beat,
// not a burst that catches up.
TEST_F(KeepAliveTest, AStallGivesOneBeatNotABurst) {
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Windows()));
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
    ASSERT_TRUE(Start(keepAlive, Windows()));
    Cycles(1);
  }
  clock_.Advance(5s);
  EXPECT_EQ(HostBeats(), 1u);
}

// The guard's still cycles through the thread itself, on the test's clock.
TEST_F(KeepAliveTest, GuardRestoresTheMarkedPanelAfterTheStillCycles) {
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, Windows()));
  NoteLaunch(launch_);
  fake_.ShowWindow(panel_, SW_HIDE);  // the viewer hid (and marked) it, then never ticked
  Cycles(TaskbarGuard::kStillCyclesBeforeRestore - 1);
  EXPECT_FALSE(PanelVisible());
  Cycles(1);
  EXPECT_TRUE(PanelVisible());
  EXPECT_EQ(HostBeats(), static_cast<std::uint32_t>(TaskbarGuard::kStillCyclesBeforeRestore));
}

TEST_F(KeepAliveTest, RunsWithoutAWindowSystem) {
  KeepAlive keepAlive;
  ASSERT_TRUE(Start(keepAlive, [] { return std::unique_ptr<WindowSystem>(); }));
  NoteLaunch(launch_);
  Cycles(1100);
  EXPECT_EQ(HostBeats(), 1100u);
}

}  // namespace
}  // namespace cv
