// The real viewer on a session bus that does not work: one that takes
// connections and never answers (a hung desktop service), one that closes
// each connection at once, one that answers only after 3 s; and, to compare,
// a working one (a private dbus-daemon without the desktop's services).
// Whatever the bus, the title plays within the usual start bound, the
// viewer beats its heartbeat, keeps the panel hidden and ends with 0 on
// STOP_KEY. Without a working bus it says once that it runs without it, and
// keeps the screen on through the X server. Each row prints the time from
// the launch to the first picture.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/command_block.h"
#include "tests/viewer/testing/broken_session_bus.h"
#include "tests/viewer/testing/private_session_bus.h"
#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {
namespace {

using namespace std::chrono_literals;
using Kind = BrokenSessionBus::Kind;

const char* g_viewer = nullptr;
constexpr int kStopKey = 89;
// Bounds, not timings: a loaded machine starts Qt and mpv slowly.
constexpr auto kSlowStep = 45s;

std::vector<std::string> StartingWith(const std::vector<std::string>& lines,
                                      const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

struct Bus {
  const char* name;
  std::optional<Kind> broken;  // nothing: the working bus
  // Why the viewer runs without the bus, after the bus's address; empty:
  // it uses the bus.
  std::string why;
};

class ViewerSessionBusTest : public ::testing::TestWithParam<Bus> {
 protected:
  void SetUp() override {
    ASSERT_NE(g_viewer, nullptr);
    ASSERT_FALSE(Clip().empty());
  }
  void TearDown() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  TempDir dir_;
};

TEST_P(ViewerSessionBusTest, PlaysBeatsAndStopsAsOnAnyBus) {
  const Bus& bus = GetParam();
  std::unique_ptr<PrivateSessionBus> real;
  if (!bus.broken || *bus.broken == Kind::kLate) {
    real = std::make_unique<PrivateSessionBus>(dir_.path());
    ASSERT_EQ(real->error(), "");
  }
  std::unique_ptr<BrokenSessionBus> broken;
  std::string address = "unix:path=" + dir_.path() + "/bus";
  if (bus.broken) {
    broken = std::make_unique<BrokenSessionBus>(dir_.path() + "/broken-bus", *bus.broken,
                                                dir_.path() + "/bus", 3s);
    ASSERT_EQ(broken->error(), "");
    address = broken->address();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }

  HostPeer peer("file://" + Clip(), "Session bus", 0, 0);
  const auto launched = std::chrono::steady_clock::now();
  ViewerProcess viewer(g_viewer, dir_.path(), peer.name());
  const bool pictured = WaitUntil(
      [&] { return !StartingWith(viewer.Log(), "Video output: ").empty(); }, kSlowStep, kLookPause);
  const std::chrono::duration<double> firstPicture = std::chrono::steady_clock::now() - launched;
  ASSERT_TRUE(pictured) << "no picture " << kSlowStep.count() << " s after the launch\n"
                        << viewer.Describe();
  std::printf("[ %s bus ] launch to first picture: %.2f s\n", bus.name, firstPicture.count());
  RecordProperty("first_picture_ms", static_cast<int>(firstPicture.count() * 1000));
  ASSERT_TRUE(
      WaitUntil([&] { return viewer.Logged("bPlayerActive = TRUE"); }, kSlowStep, kLookPause))
      << viewer.Describe();

  // The UI thread runs: the heartbeat goes on, the panel stays hidden.
  const auto beats = [&peer] { return LoadField(peer.block().nViewerHeartbeat); };
  const std::uint32_t playing = beats();
  EXPECT_GT(playing, 0u) << "no beat during the start";
  EXPECT_TRUE(WaitUntil([&] { return beats() >= playing + 3; }, 10s, kLookPause))
      << "the heartbeat went from " << playing << " to " << beats() << " in 10 s";
  EXPECT_FALSE(PanelShown());

  peer.Post(kStopKey);
  int status = -1;
  const bool ended = viewer.WaitForExit(kSlowStep, &status);
  ASSERT_TRUE(ended) << "the viewer did not end after STOP_KEY\n" << viewer.Describe();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(WaitUntil(PanelShown, 10s, kLookPause));

  const std::vector<std::string> log = viewer.Log();
  const std::string throughX =
      "Screen saver: held off through the X server's screen saver while playing; ";
  if (bus.why.empty()) {
    EXPECT_EQ(StartingWith(log, "Session bus: "), std::vector<std::string>{});
    const std::string noService = "no org.freedesktop.ScreenSaver service on the session bus (";
    EXPECT_EQ(StartingWith(log, throughX + noService).size(), 1u)
        << Shell("cat " + dir_.path() + "/CinevoViewer.txt");
  } else {
    const std::string without = "no session bus (" + address + " " + bus.why + ")";
    EXPECT_EQ(StartingWith(log, "Session bus: "),
              std::vector<std::string>{"Session bus: the viewer runs without it; " + without});
    EXPECT_EQ(StartingWith(log, "Screen saver: "), std::vector<std::string>{throughX + without});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buses, ViewerSessionBusTest,
    ::testing::Values(Bus{"Silent", Kind::kSilent, "did not answer within 1 s"},
                      Bus{"Closing", Kind::kClosing, "closed the connection"},
                      Bus{"Late", Kind::kLate, "did not answer within 1 s"},
                      Bus{"Working", std::nullopt, ""}),
    [](const ::testing::TestParamInfo<Bus>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv::x11test

// viewer_session_bus_test VIEWER
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Absolute, as the viewer is started in a folder of its own.
  static char viewer[PATH_MAX];
  if (argc > 1 && realpath(argv[1], viewer)) cv::x11test::g_viewer = viewer;
  return RUN_ALL_TESTS();
}
