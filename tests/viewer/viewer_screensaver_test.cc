// The real viewer keeps the screen on while it plays: an inhibit through
// org.freedesktop.ScreenSaver on a private session bus (dbus-daemon started
// here, the service a stand-in that records its calls), released when
// playback pauses and at the end. Without a bus, or without the desktop's
// services, the X server's screen saver holds, and the viewer says so once.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/testing/private_session_bus.h"
#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {
namespace {

using namespace std::chrono_literals;

// Both paths stay null unless main resolves both arguments. SetUp fails each test when g_viewer is
// null, before a process is started.
const char* g_viewer = nullptr;
const char* g_standIn = nullptr;

constexpr int kPauseKey = 6, kPlayKey = 7, kStopKey = 89;

// rfind with position 0 tests the start of the line only, so a log line that merely quotes the
// prefix further on is not counted.
int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// The order in a test matters: first the bus or its address, then the peer, whose name the viewer
// is started with, then the viewer, which finds the bus through the environment it starts in.
class ViewerScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_viewer, nullptr);
    ASSERT_FALSE(Clip().empty());
  }
  // All tests share this process's environment, so the address is cleared here. Otherwise the
  // no-bus path of one test would reach the viewer of the next.
  void TearDown() override {
    bus_.reset();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void StartBus() {
    bus_ = std::make_unique<PrivateSessionBus>(dir_.path());
    ASSERT_EQ(bus_->error(), "");
  }
  void StartStandIn() { ASSERT_TRUE(bus_->StartStandIn(g_standIn, Record())) << bus_->error(); }
  std::string Record() const { return dir_.path() + "/calls.txt"; }
  std::vector<std::string> Calls() const { return RecordLines(Record()); }
  // Compares whole lines: "Inhibit 1" alone does not match "Inhibit 1 CinevoViewer Playing a
  // video", nor does it match "UnInhibit 1".
  bool Called(const std::string& line) const {
    const auto calls = Calls();
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }

  // The wait is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  // After a timeout the test is marked failed but still gets its viewer.
  std::unique_ptr<ViewerProcess> StartViewer(HostPeer& peer) {
    auto viewer = std::make_unique<ViewerProcess>(g_viewer, dir_.path(), peer.name());
    EXPECT_TRUE(WaitFor([&] { return viewer->Logged("bPlayerActive = TRUE"); }, 15s))
        << Shell("tail -5 " + dir_.path() + "/viewer.out");
    return viewer;
  }
  // Pauses, plays again and stops; the viewer must end normally.
  void PausePlayAndStop(HostPeer& peer, ViewerProcess& viewer) {
    peer.Post(kPauseKey);
    // Play is posted only once the pause is logged, so the viewer has really paused and the resume
    // is a second start of playback.
    EXPECT_TRUE(WaitFor([&] { return viewer.Logged("PlayState(2) Paused (Paused)"); }, 15s));
    peer.Post(kPlayKey);
    // The start of playback logs this line once and the resume logs it again, hence at least two.
    EXPECT_TRUE(
        WaitFor([&] { return viewer.CountLogged("PlayState(3) Playing (Playing)") >= 2; }, 15s));
    peer.Post(kStopKey);
    int status = -1;
    ASSERT_TRUE(viewer.WaitForExit(10s, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": "
        << Shell("tail -15 " + dir_.path() + "/viewer.out; tail -25 " + dir_.path() +
                 "/CinevoViewer.txt");
  }

  TempDir dir_;
  std::unique_ptr<PrivateSessionBus> bus_;
};

TEST_F(ViewerScreenSaverTest, InhibitedWhilePlayingReleasedOnPauseAndAtTheEnd) {
  StartBus();
  StartStandIn();
  HostPeer peer("file://" + Clip(), "Screen", 0, 0);
  auto viewer = StartViewer(peer);
  ASSERT_TRUE(WaitFor([&] { return Called("Inhibit 1 CinevoViewer Playing a video"); }, 15s));
  // Exactly one call so far: starting playback must not ask twice.
  EXPECT_EQ(Calls().size(), 1u);

  peer.Post(kPauseKey);
  EXPECT_TRUE(WaitFor([&] { return Called("UnInhibit 1"); }, 15s));
  peer.Post(kPlayKey);
  EXPECT_TRUE(WaitFor([&] { return Called("Inhibit 2 CinevoViewer Playing a video"); }, 15s));
  peer.Post(kStopKey);
  int status = -1;
  // The calls are compared right after the exit with no further wait, so the last UnInhibit must
  // be recorded by the time the viewer is gone.
  ASSERT_TRUE(viewer->WaitForExit(10s, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Every inhibit released, the last one at the end.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"Inhibit 1 CinevoViewer Playing a video", "UnInhibit 1",
                                      "Inhibit 2 CinevoViewer Playing a video", "UnInhibit 2"}));
  // Two holds were made, yet the line may appear only once.
  EXPECT_EQ(viewer->CountLogged(
                "Screen saver: held off through org.freedesktop.ScreenSaver while playing"),
            1);
  EXPECT_EQ(CountStartingWith(viewer->Log(), "Screen saver: no "), 0);
}

TEST_F(ViewerScreenSaverTest, AViewerEndedBySignalReleasesToo) {
  StartBus();
  StartStandIn();
  HostPeer peer("file://" + Clip(), "Signal", 0, 0);
  auto viewer = StartViewer(peer);
  ASSERT_TRUE(WaitFor([&] { return Called("Inhibit 1 CinevoViewer Playing a video"); }, 15s));
  // Sent while inhibit 1 is still held, with no pause before it, so the release can only come from
  // the way out.
  viewer->Signal(SIGTERM);
  ASSERT_TRUE(viewer->WaitForExit(10s));
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"Inhibit 1 CinevoViewer Playing a video", "UnInhibit 1"}));
}

TEST_F(ViewerScreenSaverTest, WithoutASessionBusTheXServerHoldsAndTheViewerSaysSoOnce) {
  // A path in the test's new folder, where nothing listens. The variable is set rather than
  // cleared because a D-Bus client without an address may look for a bus elsewhere.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.path() + "/no-bus").c_str(), 1);
  HostPeer peer("file://" + Clip(), "No bus", 0, 0);
  auto viewer = StartViewer(peer);
  PausePlayAndStop(peer, *viewer);
  // The prefix stops at the bracket, so the detail inside it is free to vary.
  EXPECT_EQ(CountStartingWith(viewer->Log(),
                              "Screen saver: held off through the X server's screen saver while "
                              "playing; no session bus ("),
            1);
  EXPECT_EQ(CountStartingWith(viewer->Log(), "Screen saver: "), 1);
}

TEST_F(ViewerScreenSaverTest, WithoutTheServicesTheXServerHoldsAndTheViewerSaysSoOnce) {
  StartBus();
  HostPeer peer("file://" + Clip(), "No service", 0, 0);
  auto viewer = StartViewer(peer);
  PausePlayAndStop(peer, *viewer);
  EXPECT_EQ(CountStartingWith(viewer->Log(),
                              "Screen saver: held off through the X server's screen saver while "
                              "playing; no org.freedesktop.ScreenSaver service on the session "
                              "bus ("),
            1);
  EXPECT_EQ(CountStartingWith(viewer->Log(), "Screen saver: "), 1);
}

// The X server's own screen saver, set to come on after one idle second.
class XScreenSaver {
 public:
  XScreenSaver() : x11_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(x11_)).data->root;
    // The timeout is 1 second; interval 0 turns off the periodic pattern change. The flush is
    // needed because xcb only queues requests.
    xcb_set_screen_saver(x11_, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    xcb_flush(x11_);
  }
  ~XScreenSaver() {
    xcb_set_screen_saver(x11_, -1, -1, XCB_BLANKING_DEFAULT, XCB_EXPOSURES_DEFAULT);
    xcb_force_screen_saver(x11_, XCB_SCREEN_SAVER_RESET);
    xcb_disconnect(x11_);
  }
  bool On() {
    auto* info =
        xcb_screensaver_query_info_reply(x11_, xcb_screensaver_query_info(x11_, root_), nullptr);
    // No reply counts as off. The reply is allocated by xcb and freed by the caller; free accepts
    // null.
    const bool on = info && info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(info);
    return on;
  }
  // Turns the saver off if it is on and restarts the idle count, as input from a user would.
  void Reset() {
    xcb_force_screen_saver(x11_, XCB_SCREEN_SAVER_RESET);
    xcb_flush(x11_);
  }

 private:
  xcb_connection_t* x11_;
  xcb_window_t root_ = 0;
};

// mpv's own suspension is switched off through the user's mpv.conf, so that
// only the viewer's holds the X screen saver off.
TEST_F(ViewerScreenSaverTest, TheXScreenSaverStaysOffWhilePlayingAndComesOnWhenPaused) {
  const std::string config = dir_.path() + "/config";
  Shell("mkdir -p " + config + "/cinevo && echo stop-screensaver=no > " + config +
        "/cinevo/mpv.conf");
  // Must be set before the viewer starts, as a process gets its environment at launch. Clearing it
  // afterwards leaves the running viewer's copy alone.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  XScreenSaver saver;
  HostPeer peer("file://" + Clip(), "X screen saver", 0, 0);
  auto viewer = StartViewer(peer);
  unsetenv("XDG_CONFIG_HOME");
  // Three idle seconds while playing: the screen saver stays off.
  saver.Reset();
  // Here the timeout is the pass: with a limit of one second, an unsuspended saver would come on
  // well within three.
  const bool cameOn = WaitFor([&] { return saver.On(); }, 3s);
  EXPECT_FALSE(cameOn);
  peer.Post(kPauseKey);
  EXPECT_TRUE(WaitFor([&] { return viewer->Logged("PlayState(2) Paused (Paused)"); }, 15s));
  // Also shows that the saver can come on in this display at all, without which the check during
  // playback would prove nothing.
  EXPECT_TRUE(WaitFor([&] { return saver.On(); }, 15s));
  saver.Reset();
  peer.Post(kStopKey);
  EXPECT_TRUE(viewer->WaitForExit(10s));
}

}  // namespace
}  // namespace cv::x11test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Absolute, as the viewer is started in a folder of its own.
  static char viewer[PATH_MAX], standIn[PATH_MAX];
  if (argc > 2 && realpath(argv[1], viewer) && realpath(argv[2], standIn)) {
    cv::x11test::g_viewer = viewer;
    cv::x11test::g_standIn = standIn;
  }
  return RUN_ALL_TESTS();
}
