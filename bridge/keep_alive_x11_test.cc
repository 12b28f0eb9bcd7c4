// The keep-alive thread's guard with the real X11 window system, against a
// private X session with a tint2 panel (run through run_in_xsession.sh
// --panel). The cycle is shortened to a millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/keep_alive.h"
#include "platform/posix_env.h"
#include "tests/support/wait_until.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

using testing::WaitUntil;
// Between two looks at what the thread did: 5 ms.
constexpr testing::Pause kLookPause{5ms};

// What the keep-alive thread asked of the window system.
struct Noted {
  std::mutex mutex;
  std::vector<WindowHandle> shown;
  int markedLookups = 0;  // the guard's restores
};

// The real X11 window system, with every window the thread asks to show and
// every look for marked windows noted, so a test can tell what the guard did.
class ShowNoting final : public WindowSystem {
 public:
  ShowNoting(WindowSystem& real, Noted& noted) : real_(real), noted_(noted) {}
  WindowHandle FindWindow(const std::string& c, const std::string& t) override {
    return real_.FindWindow(c, t);
  }
  bool IsWindow(WindowHandle w) override { return real_.IsWindow(w); }
  bool IsWindowVisible(WindowHandle w) override { return real_.IsWindowVisible(w); }
  void ShowWindow(WindowHandle w, int cmd) override {
    if (cmd != SW_HIDE) {
      std::lock_guard lock(noted_.mutex);
      noted_.shown.push_back(w);
    }
    real_.ShowWindow(w, cmd);
  }
  bool GetWindowPlacement(WindowHandle w, WINDOWPLACEMENT* p) override {
    return real_.GetWindowPlacement(w, p);
  }
  bool SetWindowPlacement(WindowHandle w, const WINDOWPLACEMENT& p) override {
    return real_.SetWindowPlacement(w, p);
  }
  void RaiseAndActivate(WindowHandle w) override { real_.RaiseAndActivate(w); }
  void DropTopmost(WindowHandle w) override { real_.DropTopmost(w); }
  void MovePointer(int x, int y) override { real_.MovePointer(x, y); }
  ScreenSize PrimaryScreenSize() override { return real_.PrimaryScreenSize(); }
  WinRect PrimaryMonitor(WinPoint near) override { return real_.PrimaryMonitor(near); }
  std::vector<WindowHandle> FindDesktopPanels() override { return real_.FindDesktopPanels(); }
  std::vector<WindowHandle> FindMarkedWindows() override {
    {
      std::lock_guard lock(noted_.mutex);
      ++noted_.markedLookups;
    }
    return real_.FindMarkedWindows();
  }
  void KeepAboveDesktop(WindowHandle w) override { real_.KeepAboveDesktop(w); }

 private:
  WindowSystem& real_;
  Noted& noted_;
};

// The real X11 display, its windows seen through ShowNoting.
class NotingDisplay final : public DisplayConnection {
 public:
  explicit NotingDisplay(Noted& noted) : windows_(real_->Windows(), noted) {}
  WindowSystem& Windows() override { return windows_; }
  DisplayModes& Modes() override { return real_->Modes(); }
  bool Connected() override { return real_->Connected(); }

 private:
  const std::unique_ptr<DisplayConnection> real_ = ConnectX11Display();
  ShowNoting windows_;
};

class KeepAliveX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<WindowHandle> panels = windows_->FindDesktopPanels();
    ASSERT_EQ(panels.size(), 1u) << "one panel in this session";
    panel_ = panels.front();
    windows_->ShowWindow(panel_, SW_SHOW);
    ASSERT_TRUE(WaitUntil([&] { return windows_->IsWindowVisible(panel_); }, 5s, kLookPause));
  }
  void TearDown() override {
    if (panel_ != kNoWindow) windows_->ShowWindow(panel_, SW_SHOW);
  }

  bool PanelVisible() { return windows_->IsWindowVisible(panel_); }
  std::uint32_t HostBeats() { return LoadField(block_.nHostHeartbeat); }
  DisplayFactory X11() {
    return [this] { return std::make_unique<NotingDisplay>(noted_); };
  }
  std::vector<WindowHandle> Shown() {
    std::lock_guard lock(noted_.mutex);
    return noted_.shown;
  }
  int MarkedLookups() {
    std::lock_guard lock(noted_.mutex);
    return noted_.markedLookups;
  }

  // The test's own connection plays the viewer's part.
  const std::unique_ptr<DisplayConnection> display_ = ConnectX11Display();
  WindowSystem* const windows_ = &display_->Windows();
  WindowHandle panel_ = kNoWindow;
  PosixClock clock_;
  ViewerCommandBlock block_{};
  LaunchState launch_;
  Noted noted_;  // by the keep-alive thread
};

TEST_F(KeepAliveX11Test, ShowsThePanelAViewerLeftHidden) {
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(clock_, block_, launch_, X11(), 1ms));
  ASSERT_TRUE(WaitUntil([&] { return HostBeats() > 0; }, 5s, kLookPause));  // visibility recorded
  // The viewer hid (and marked) the panel, ticked, then was killed; the launch
  // is noted last, so the guard's still cycles begin once the mark is there.
  windows_->ShowWindow(panel_, SW_HIDE);
  ASSERT_TRUE(WaitUntil([&] { return !PanelVisible(); }, 5s, kLookPause));
  StoreField(block_.nViewerHeartbeat, 41u);
  NoteLaunch(launch_);
  EXPECT_TRUE(WaitUntil([&] { return PanelVisible(); }, 60s, kLookPause));
  EXPECT_EQ(Shown(), std::vector<WindowHandle>{panel_});
  EXPECT_EQ(MarkedLookups(), 1);
}

TEST_F(KeepAliveX11Test, NeverShowsAPanelThatNoViewerHid) {
  // Hidden by someone else: unmapped, without the viewer's mark.
  windows_->ShowWindow(panel_, SW_HIDE);
  ASSERT_TRUE(WaitUntil([&] { return !PanelVisible(); }, 5s, kLookPause));
  ASSERT_EQ(
      std::system(
          ("xprop -id " + std::to_string(panel_) + " -remove _CINEVO_SAVED_NET_WM_STATE").c_str()),
      0);
  ASSERT_TRUE(windows_->FindMarkedWindows().empty());
  KeepAlive keepAlive;
  ASSERT_TRUE(keepAlive.Start(clock_, block_, launch_, X11(), 1ms));
  NoteLaunch(launch_);
  ASSERT_TRUE(
      WaitUntil([&] { return MarkedLookups() > 0; }, 60s, kLookPause));  // the guard's restore
  keepAlive.Stop();  // joined: whatever the guard asked of the X server is noted
  EXPECT_TRUE(Shown().empty()) << "the guard asked to show " << Shown().size() << " window(s)";
  EXPECT_FALSE(PanelVisible());
}

}  // namespace
}  // namespace cv
