// The real viewer keeps the screen on through whichever way the desktop
// offers, on a private session bus with stand-ins that record their calls:
// only org.freedesktop.ScreenSaver, only GNOME's session manager, only the
// portal, or none of them (then the X server's screen saver where the
// display can suspend it, else nothing; a monitor on the bus sees each way
// asked once, and never again); or no session bus at all. Held while
// playing, let go on pause, held again, let go at the end (STOP_KEY, or
// SIGTERM); one log line says which way, or that none works. Runs in any X
// session: Xvfb, and mutter's XWayland.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/viewer/testing/bus_monitor.h"
#include "tests/viewer/testing/private_session_bus.h"
#include "tests/viewer/testing/x_screen_saver.h"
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

std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lx", value);
  return text;
}

// An environment variable set for a scope, for the viewers started in it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What the session bus offers: one stand-in (the index into g_standIns;
// the refusing portal holds nothing), none of the desktop's services, or no
// bus at all.
enum Offer { kScreenSaver, kGnomeSessionManager, kPortal, kPortalRefusing, kNoService, kNoBus };

struct Desktop {
  const char* name;
  Offer offer;
  // The calls of one hold and its release, for the n-th hold; "%n" stands
  // for n, "%x" for the viewer's window in hex.
  std::vector<std::string> hold, release;
  // The calls of the first hold only: the ways that cannot hold, each
  // asked once (seen by the monitor where no service is offered).
  std::vector<std::string> asked;
  // The start of the one log line; where the desktop offers no way, what
  // follows the X server's part.
  std::string logged;
  bool endBySignal = false;  // SIGTERM rather than STOP_KEY
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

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

  TempDir dir_;
};

TEST_P(ViewerScreenOnTest, HeldWhilePlayingLetGoOnPauseAndAtTheEndSaidOnce) {
  const Desktop& desktop = GetParam();
  const bool desktopHolds = desktop.offer < kPortalRefusing;
  const bool xServerHolds = !desktopHolds && DisplaySuspendsScreenSaver();
  std::unique_ptr<PrivateSessionBus> bus;
  std::unique_ptr<BusMonitor> monitor;
  std::optional<ScopedEnv> noBus;
  std::optional<XScreenSaver> saver;
  if (desktop.offer == kNoBus) {
    noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.path() + "/no-bus");
    // Only the viewer holds the X server's screen saver off: mpv's own
    // stop-screensaver is off in the viewer's options.
    if (xServerHolds) saver.emplace();
  } else {
    bus = std::make_unique<PrivateSessionBus>(dir_.path());
    ASSERT_EQ(bus->error(), "");
    if (desktop.offer < kNoService) {
      ASSERT_TRUE(bus->StartStandIn(g_standIns[desktop.offer], Record())) << bus->error();
    } else {
      monitor = std::make_unique<BusMonitor>(
          dir_.path(), std::vector<std::string>{
                           "org.freedesktop.ScreenSaver", "org.gnome.SessionManager",
                           "org.freedesktop.portal.Inhibit", "org.freedesktop.portal.Request"});
      ASSERT_EQ(monitor->error(), "");
    }
  }
  auto calls = [&] { return monitor ? monitor->Calls() : RecordLines(Record()); };
  std::string logged = desktop.logged;
  if (!desktopHolds) {
    logged = (xServerHolds
                  ? "Screen saver: held off through the X server's screen saver while playing; "
                  : "Screen saver: nothing holds it off, the screen may blank while playing; ") +
             logged;
  }

  HostPeer peer("file://" + Clip(), "Screen on", 0, 0);
  ViewerProcess viewer(g_viewer, dir_.path(), peer.name());
  ASSERT_TRUE(WaitUntil([&] { return viewer.Logged("bPlayerActive = TRUE"); }, 45s, kLookPause))
      << viewer.Describe();
  ASSERT_TRUE(WaitUntil([&] { return WindowNamed("CinevoViewer") != 0; }, 15s, kLookPause));
  const std::string window = Hex(WindowNamed("CinevoViewer"));

  // The expected calls, step by step: held, let go on pause, held again on
  // play, let go at the end.
  std::vector<std::string> expected;
  auto expect = [&](const std::vector<std::string>& lines, int n, const char* when) {
    for (const std::string& line : lines) {
      expected.push_back(Fill(line, n, window));
      EXPECT_TRUE(WaitUntil(
          [&] {
            for (const std::string& call : calls())
              if (call == expected.back()) return true;
            return false;
          },
          20s, kLookPause))
          << when << ": no \"" << expected.back() << "\" among the calls:\n"
          << ::testing::PrintToString(calls());
    }
  };
  expect(desktop.asked, 1, "playing");
  expect(desktop.hold, 1, "playing");
  if (saver) {
    // Three idle seconds while playing: the screen saver stays off.
    ASSERT_TRUE(
        WaitUntil([&] { return CountStartingWith(viewer.Log(), logged) == 1; }, 20s, kLookPause));
    saver->Reset();
    EXPECT_FALSE(WaitUntil([&] { return saver->On(); }, 3s, kLookPause)) << "on while playing";
  }
  peer.Post(kPauseKey);
  ASSERT_TRUE(
      WaitUntil([&] { return viewer.Logged("PlayState(2) Paused (Paused)"); }, 20s, kLookPause));
  expect(desktop.release, 1, "paused");
  if (saver) {
    EXPECT_TRUE(WaitUntil([&] { return saver->On(); }, 15s, kLookPause))
        << "still off while paused";
    saver->Reset();
  }
  peer.Post(kPlayKey);
  ASSERT_TRUE(WaitUntil([&] { return viewer.CountLogged("PlayState(3) Playing (Playing)") >= 2; },
                        20s, kLookPause));
  expect(desktop.hold, 2, "playing again");
  if (desktop.endBySignal) {
    viewer.Signal(SIGTERM);
  } else {
    peer.Post(kStopKey);
  }
  int status = -1;
  ASSERT_TRUE(viewer.WaitForExit(20s, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << ": " << Shell("tail -15 " + dir_.path() + "/viewer.out");
  // The end's release is made before the viewer ends; without a bus there
  // is nothing to call.
  for (const std::string& line : desktop.release) expected.push_back(Fill(line, 2, window));
  if (desktop.offer != kNoBus) {
    if (monitor) {
      ASSERT_TRUE(monitor->CaughtUp()) << monitor->error();
    }
    EXPECT_EQ(calls(), expected);
  }

  EXPECT_EQ(CountStartingWith(viewer.Log(), logged), 1)
      << Shell("cat " + dir_.path() + "/CinevoViewer.txt");
  EXPECT_EQ(CountStartingWith(viewer.Log(), "Screen saver: "), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ViewerScreenOnTest,
    ::testing::Values(
        Desktop{"ScreenSaver",
                kScreenSaver,
                {"Inhibit %n CinevoViewer Playing a video"},
                {"UnInhibit %n"},
                {},
                "Screen saver: held off through org.freedesktop.ScreenSaver while playing",
                /*endBySignal=*/true},
        Desktop{"GnomeSessionManager",
                kGnomeSessionManager,
                {"Inhibit %n CinevoViewer %x 8 Playing a video"},
                {"Uninhibit %n"},
                {},
                "Screen saver: held off through org.gnome.SessionManager while playing; no "
                "org.freedesktop.ScreenSaver service on the session bus ("},
        // The portal refuses (Response 2 on the request): passed over for
        // the X server, with nothing to close.
        Desktop{"PortalRefuses",
                kPortalRefusing,
                {},
                {},
                {},
                "no org.freedesktop.ScreenSaver service on the session bus ("},
        Desktop{"Portal",
                kPortal,
                {"Inhibit %n x11:%x 8 Playing a video"},
                {"Close %n"},
                {},
                "Screen saver: held off through org.freedesktop.portal.Inhibit while playing; no "
                "org.freedesktop.ScreenSaver service on the session bus ("},
        Desktop{"None",
                kNoService,
                {},
                {},
                {"org.freedesktop.ScreenSaver Inhibit", "org.gnome.SessionManager Inhibit",
                 "org.freedesktop.portal.Inhibit Inhibit"},
                "no org.freedesktop.ScreenSaver service on the session bus ("},
        Desktop{"NoBus", kNoBus, {}, {}, {}, "no session bus ("}),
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
