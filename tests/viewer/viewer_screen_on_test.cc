// The real viewer keeps the screen on through whichever way the desktop
// offers, on a private session bus with stand-ins that record their calls:
// only org.freedesktop.ScreenSaver, only GNOME's session manager, only the
// portal, or none of them (then the X server's screen saver where the
// display can suspend it, else nothing). Held while playing, let go on
// pause, held again, let go at the end; one log line says which way, or
// that none works. Runs in any X session: Xvfb, and mutter's XWayland.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/testing/private_session_bus.h"
#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {
namespace {

using namespace std::chrono_literals;

const char* g_viewer = nullptr;
std::string g_standIns[4];  // ScreenSaver, GNOME's session manager, the portal, one refusing

constexpr int kPauseKey = 6, kPlayKey = 7, kStopKey = 89;

int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Whether this display can suspend its screen saver (MIT-SCREEN-SAVER 1.1).
bool DisplaySuspendsScreenSaver() {
  xcb_connection_t* x11 = xcb_connect(nullptr, nullptr);
  bool suspends = false;
  if (!xcb_connection_has_error(x11)) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x11, &xcb_screensaver_id);
    if (extension && extension->present) {
      auto* version = xcb_screensaver_query_version_reply(
          x11, xcb_screensaver_query_version(x11, 1, 1), nullptr);
      suspends =
          version && (version->server_major_version > 1 ||
                      (version->server_major_version == 1 && version->server_minor_version >= 1));
      std::free(version);
    }
  }
  xcb_disconnect(x11);
  return suspends;
}

std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lx", value);
  return text;
}

struct Desktop {
  const char* name;
  int standIn;  // index into g_standIns; -1: none
  // The calls of one hold and its release, for the n-th hold; "%x" stands
  // for the viewer's window in hex.
  std::vector<std::string> hold, release;
  std::string logged;  // the start of the one log line
};

class ViewerScreenOnTest : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    ASSERT_NE(g_viewer, nullptr);
    ASSERT_FALSE(Clip().empty());
  }
  std::string Record() const { return dir_.path() + "/calls.txt"; }
  static std::string Fill(std::string line, int n, const std::string& window) {
    for (std::string::size_type at; (at = line.find("%n")) != std::string::npos;)
      line.replace(at, 2, std::to_string(n));
    for (std::string::size_type at; (at = line.find("%x")) != std::string::npos;)
      line.replace(at, 2, window);
    return line;
  }
  bool RecordHas(const std::string& line) const {
    for (const std::string& recorded : RecordLines(Record()))
      if (recorded == line) return true;
    return false;
  }

  TempDir dir_;
};

TEST_P(ViewerScreenOnTest, HeldWhilePlayingLetGoOnPauseAndAtTheEndSaidOnce) {
  const Desktop& desktop = GetParam();
  PrivateSessionBus bus(dir_.path());
  ASSERT_EQ(bus.error(), "");
  if (desktop.standIn >= 0) {
    ASSERT_TRUE(bus.StartStandIn(g_standIns[desktop.standIn], Record())) << bus.error();
  }

  HostPeer peer("file://" + Clip(), "Screen on", 0, 0);
  ViewerProcess viewer(g_viewer, dir_.path(), peer.name());
  ASSERT_TRUE(WaitFor([&] { return viewer.Logged("bPlayerActive = TRUE"); }, 45s))
      << viewer.Describe();
  std::string window;
  ASSERT_TRUE(WaitFor([&] { return WindowNamed("CinevoViewer") != 0; }, 15s));
  window = Hex(WindowNamed("CinevoViewer"));

  // The expected calls, step by step: held, let go on pause, held again on
  // play, let go at the end.
  std::vector<std::string> expected;
  auto expect = [&](const std::vector<std::string>& lines, int n, const char* when) {
    for (const std::string& line : lines) {
      expected.push_back(Fill(line, n, window));
      EXPECT_TRUE(WaitFor([&] { return RecordHas(expected.back()); }, 20s))
          << when << ": no \"" << expected.back() << "\" among the calls:\n"
          << Shell("cat " + Record());
    }
  };
  expect(desktop.hold, 1, "playing");
  peer.Post(kPauseKey);
  ASSERT_TRUE(WaitFor([&] { return viewer.Logged("PlayState(2) Paused (Paused)"); }, 20s));
  expect(desktop.release, 1, "paused");
  peer.Post(kPlayKey);
  ASSERT_TRUE(
      WaitFor([&] { return viewer.CountLogged("PlayState(3) Playing (Playing)") >= 2; }, 20s));
  expect(desktop.hold, 2, "playing again");
  peer.Post(kStopKey);
  int status = -1;
  ASSERT_TRUE(viewer.WaitForExit(20s, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << ": " << Shell("tail -15 " + dir_.path() + "/viewer.out");
  // The end's release is made before the viewer ends.
  for (const std::string& line : desktop.release) expected.push_back(Fill(line, 2, window));
  EXPECT_EQ(RecordLines(Record()), expected);

  std::string logged = desktop.logged;
  if (logged.empty()) {
    logged = DisplaySuspendsScreenSaver()
                 ? "Screen saver: held off through the X server's screen saver while playing; "
                 : "Screen saver: nothing holds it off, the screen may blank while playing; ";
    logged += "no org.freedesktop.ScreenSaver service on the session bus (";
  }
  EXPECT_EQ(CountStartingWith(viewer.Log(), logged), 1)
      << Shell("cat " + dir_.path() + "/CinevoViewer.txt");
  EXPECT_EQ(CountStartingWith(viewer.Log(), "Screen saver: "), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ViewerScreenOnTest,
    ::testing::Values(
        Desktop{"ScreenSaver",
                0,
                {"Inhibit %n CinevoViewer Playing a video"},
                {"UnInhibit %n"},
                "Screen saver: held off through org.freedesktop.ScreenSaver while playing"},
        Desktop{"GnomeSessionManager",
                1,
                {"Inhibit %n CinevoViewer %x 8 Playing a video"},
                {"Uninhibit %n"},
                "Screen saver: held off through org.gnome.SessionManager while playing; no "
                "org.freedesktop.ScreenSaver service on the session bus ("},
        // The portal refuses (Response 2 on the request): passed over as
        // when there is none, with nothing to close.
        Desktop{"PortalRefuses", 3, {}, {}, ""},
        Desktop{"Portal",
                2,
                {"Inhibit %n x11:%x 8 Playing a video"},
                {"Close %n"},
                "Screen saver: held off through org.freedesktop.portal.Inhibit while playing; no "
                "org.freedesktop.ScreenSaver service on the session bus ("},
        Desktop{"None", -1, {}, {}, ""}),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv::x11test

// viewer_screen_on_test VIEWER SCREENSAVER_STANDIN GNOME_SESSION_STANDIN PORTAL_STANDIN
//                       PORTAL_REFUSING_STANDIN
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Absolute, as the viewer is started in a folder of its own.
  static char viewer[PATH_MAX];
  if (argc > 5 && realpath(argv[1], viewer)) {
    cv::x11test::g_viewer = viewer;
    for (int i = 0; i < 4; ++i) {
      char path[PATH_MAX];
      if (realpath(argv[2 + i], path)) cv::x11test::g_standIns[i] = path;
    }
  }
  return RUN_ALL_TESTS();
}
