#include "bridge/keep_alive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/fake_window_system.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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
  std::uint32_t HostBeats() { return LoadField(block_.nHostHeartbeat); }

  // Polls `done` every millisecond for up to `limit`.
  template <typename Done>
  static bool WaitFor(Done done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  ViewerCommandBlock block_;
  FakeWindowSystem fake_;
  WindowHandle panel_ = kNoWindow;
  LaunchState launch_;
};

TEST_F(KeepAliveTest, BeatsEachPeriodAndStopsBeating) {
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(block_, launch_, Windows(), 5ms));
  EXPECT_FALSE(keepAlive.Start(block_, launch_, Windows(), 5ms));  // runs already
  EXPECT_TRUE(WaitFor([&] { return HostBeats() >= 5; }, 5s));
  keepAlive.Stop();
  EXPECT_FALSE(keepAlive.running());
  const std::uint32_t last = HostBeats();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(HostBeats(), last);
  keepAlive.Stop();  // again: nothing happens
  EXPECT_TRUE(fake_.Calls().empty()) << "no title launched: the panels are never looked at";
}

TEST_F(KeepAliveTest, StopWakesASleepingThreadAtOnce) {
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(block_, launch_, Windows(), 60s));
  std::this_thread::sleep_for(20ms);
  const auto before = Clock::now();
  keepAlive.Stop();
  EXPECT_LT(Clock::now() - before, 1s);
  EXPECT_EQ(HostBeats(), 0u);  // the first beat comes one period after the start
  // A stopped keep-alive can be started again.
  ASSERT_TRUE(keepAlive.Start(block_, launch_, Windows(), 2ms));
  EXPECT_TRUE(WaitFor([&] { return HostBeats() >= 1; }, 5s));
}

TEST_F(KeepAliveTest, DestructorJoinsARunningThread) {
  {
    KeepAlive keepAlive;
    ASSERT_TRUE(keepAlive.Start(block_, launch_, Windows(), 1ms));
    EXPECT_TRUE(WaitFor([&] { return HostBeats() >= 1; }, 5s));
  }
  const std::uint32_t last = HostBeats();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(HostBeats(), last);
}

TEST_F(KeepAliveTest, GuardRestoresThePanelOfAViewerThatNeverTicks) {
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(block_, launch_, Windows(), 1ms));
  ASSERT_TRUE(WaitFor([&] { return HostBeats() >= 1; }, 5s));
  fake_.ShowWindow(panel_, SW_HIDE);  // the viewer hid (and marked) it, then never ticked
  const std::uint32_t beatsAtLaunch = HostBeats();
  NoteLaunch(launch_);
  EXPECT_TRUE(WaitFor([&] { return fake_.Window(panel_)->visible; }, 30s));
  keepAlive.Stop();
  EXPECT_GE(HostBeats() - beatsAtLaunch, 10u);
  EXPECT_TRUE(launch_.bTaskbarRestored.load());
}

TEST_F(KeepAliveTest, RunsWithoutAWindowSystem) {
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(block_, launch_, [] { return std::unique_ptr<WindowSystem>(); }, 1ms));
  NoteLaunch(launch_);
  EXPECT_TRUE(WaitFor([&] { return HostBeats() >= 1100; }, 30s));
}

}  // namespace
}  // namespace cv
