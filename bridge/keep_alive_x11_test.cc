// The keep-alive thread's guard with the real X11 window system, against a
// private X session with a tint2 panel (run through run_in_xsession.sh
// --panel). The cycle is shortened to a millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/keep_alive.h"
#include "platform/posix_env.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class KeepAliveX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    panel_ = windows_->FindWindow("Shell_TrayWnd", "");
    ASSERT_NE(panel_, kNoWindow) << "no panel in this session";
    windows_->ShowWindow(panel_, SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return windows_->IsWindowVisible(panel_); }, 5s));
  }
  void TearDown() override {
    if (panel_ != kNoWindow) windows_->ShowWindow(panel_, SW_SHOW);
  }

  bool PanelVisible() { return windows_->IsWindowVisible(panel_); }
  std::uint32_t HostBeats() { return LoadField(block_.nHostHeartbeat); }
  static WindowSystemFactory X11() {
    return [] { return CreateX11WindowSystem(); };
  }

  // The test's own connection plays the viewer's part.
  std::unique_ptr<WindowSystem> windows_ = CreateX11WindowSystem();
  WindowHandle panel_ = kNoWindow;
  PosixClock clock_;
  ViewerCommandBlock block_{};
  LaunchState launch_;
};

TEST_F(KeepAliveX11Test, ShowsThePanelAViewerLeftHidden) {
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(clock_, block_, launch_, X11(), 1ms));
  ASSERT_TRUE(WaitFor([&] { return HostBeats() > 0; }, 5s));  // visibility recorded
  NoteLaunch(launch_);
  StoreField(block_.nViewerHeartbeat, 41u);  // a viewer ticked, then was killed
  windows_->ShowWindow(panel_, SW_HIDE);
  ASSERT_TRUE(WaitFor([&] { return !PanelVisible(); }, 5s));
  EXPECT_TRUE(WaitFor([&] { return PanelVisible(); }, 60s));
  EXPECT_TRUE(launch_.bTaskbarRestored.load());
}

TEST_F(KeepAliveX11Test, NeverShowsAPanelThatNoViewerHid) {
  // Hidden by someone else: unmapped, without the viewer's mark.
  windows_->ShowWindow(panel_, SW_HIDE);
  ASSERT_TRUE(WaitFor([&] { return !PanelVisible(); }, 5s));
  ASSERT_EQ(
      std::system(
          ("xprop -id " + std::to_string(panel_) + " -remove _CINEVO_SAVED_NET_WM_STATE").c_str()),
      0);
  ASSERT_TRUE(windows_->FindMarkedWindows().empty());
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(clock_, block_, launch_, X11(), 1ms));
  NoteLaunch(launch_);
  ASSERT_TRUE(WaitFor([&] { return launch_.bTaskbarRestored.load(); }, 60s));
  keepAlive.Stop();
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(PanelVisible());
}

}  // namespace
}  // namespace cv
