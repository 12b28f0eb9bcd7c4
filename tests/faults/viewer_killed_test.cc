// The viewer ended by signals while it plays.
//  - SIGINT and SIGHUP (a terminal's interrupt, a lost session) end it
//    through its normal way out: its exit is its own, the panel shows again
//    and the host window is back where it was. (SIGTERM: the viewer's tests.)
//  - SIGKILL: it never shows the panel again, and its heartbeat stops where
//    it was, not at 0. The library's taskbar guard, over the real X window
//    layer, must take the still heartbeat for a viewer gone and show the
//    panel it marked again in the 10th still cycle, once. The cycles are
//    driven here: while the viewer plays, one after each move of its
//    heartbeat; once it is gone, one after the other.
//
// Runs inside run_in_xsession.sh --panel; argument: the CinevoViewer program.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bridge/library_state.h"
#include "bridge/taskbar_guard.h"
#include "channel/write_log.h"
#include "platform/display_connection.h"
#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {
namespace {

using namespace std::chrono_literals;

const char* g_viewer = nullptr;

TEST(ViewerKilled, GuardShowsThePanelAgainInThe10thStillCycle) {
  ASSERT_NE(g_viewer, nullptr);
  ASSERT_FALSE(Clip().empty());
  ASSERT_TRUE(WaitUntil(PanelShown, 5s, kLookPause));

  const std::shared_ptr<DisplayConnection> display = ConnectX11Display();
  ASSERT_NE(display, nullptr);
  WindowSystem* const windows = &display->Windows();
  LaunchState launch;
  TaskbarGuard guard([display] { return display; }, launch);

  // activatePlayer, then the host starts the viewer, which hides the panel.
  TempDir dir;
  HostPeer peer("file://" + Clip(), "Killed", 0, 0);
  NoteLaunch(launch);
  ViewerProcess viewer(g_viewer, dir.path(), peer.name());
  ASSERT_TRUE(WaitUntil([&] { return viewer.Logged("bPlayerActive = TRUE"); }, 20s, kLookPause));
  ASSERT_TRUE(WaitUntil([] { return !PanelShown(); }, 5s, kLookPause));
  EXPECT_EQ(windows->FindMarkedWindows().size(), 1u) << "the hidden panel carries the mark";
  auto beat = [&peer] { return LoadField(peer.block().nViewerHeartbeat); };

  // While it plays, its heartbeat moves (once a second; the guard gives up
  // only after 10 still seconds) and the guard stays quiet.
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t last = beat();
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return beat() != last; }, 8s, kLookPause))
        << "the viewer's heartbeat stood still for "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() << " s";
    EXPECT_FALSE(guard.Cycle(beat()));
  }
  EXPECT_EQ(guard.still_cycles(), 0);

  viewer.Signal(SIGKILL);
  int status = 0;
  ASSERT_TRUE(viewer.WaitForExit(5s, &status));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::uint32_t stopped = beat();
  EXPECT_NE(stopped, 0u) << "the heartbeat stops where it was";

  // The viewer is gone, so its heartbeat no longer moves: the first cycle
  // may still see its last tick, every later one is still, and the 10th
  // restores.
  int restoredAt = -1;
  for (int cycle = 0; cycle < 15 && restoredAt < 0; ++cycle) {
    if (guard.still_cycles() == TaskbarGuard::kStillCyclesBeforeRestore - 1) {
      EXPECT_FALSE(PanelShown()) << "nothing but the guard puts the panel back";
    }
    if (guard.Cycle(beat())) restoredAt = guard.still_cycles();
  }
  EXPECT_EQ(restoredAt, TaskbarGuard::kStillCyclesBeforeRestore);
  EXPECT_TRUE(WaitUntil(PanelShown, 15s, kLookPause));
  EXPECT_TRUE(windows->FindMarkedWindows().empty()) << "the mark goes with the show";

  // Once per stillness.
  for (int cycle = 0; cycle < 5; ++cycle) EXPECT_FALSE(guard.Cycle(beat()));
}

TEST(ViewerSignals, InterruptAndHangUpEndItThroughTheNormalWayOut) {
  ASSERT_NE(g_viewer, nullptr);
  ASSERT_FALSE(Clip().empty());
  for (int signalNumber : {SIGINT, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signalNumber));
    ASSERT_TRUE(WaitUntil(PanelShown, 5s, kLookPause));
    TempDir dir;
    Shell(
        "xmessage -title 'SageTV Client' -geometry 400x200+200+150 'SageTV Client' >/dev/null 2>&1 "
        "& echo $! > " +
        dir.path() + "/host.pid");
    ASSERT_TRUE(WaitUntil([] { return WindowNamed("SageTV Client") != 0; }, 5s, kLookPause));
    const unsigned long host = WindowNamed("SageTV Client");
    ASSERT_TRUE(WaitUntil([host] { return WindowRect(host).mapped; }, 5s, kLookPause));
    const Rect before = WindowRect(host);

    HostPeer peer("file://" + Clip(), "Signal", 0, 0);
    ViewerProcess viewer(g_viewer, dir.path(), peer.name());
    ASSERT_TRUE(WaitUntil([&] { return viewer.Logged("bPlayerActive = TRUE"); }, 20s, kLookPause));
    EXPECT_TRUE(WaitUntil([] { return !PanelShown(); }, 5s, kLookPause));
    EXPECT_TRUE(WaitUntil([&] { return WindowRect(host).x != before.x; }, 5s, kLookPause))
        << "the host window is parked";

    viewer.Signal(signalNumber);
    int status = -1;
    ASSERT_TRUE(viewer.WaitForExit(10s, &status));
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_TRUE(viewer.Logged("Ending on signal " + std::to_string(signalNumber)));
    EXPECT_TRUE(WaitUntil(PanelShown, 3s, kLookPause));
    EXPECT_TRUE(WaitUntil(
        [&] {
          const Rect now = WindowRect(host);
          return now.x == before.x && now.y == before.y && now.width == before.width &&
                 now.height == before.height;
        },
        3s, kLookPause))
        << "the host window has its placement back";
    Shell("kill $(cat " + dir.path() + "/host.pid) 2>/dev/null");
    WaitUntil([] { return WindowNamed("SageTV Client") == 0; }, 3s, kLookPause);
  }
}

}  // namespace
}  // namespace cv::x11test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static char viewer[PATH_MAX];
  if (argc > 1 && realpath(argv[1], viewer) != nullptr) cv::x11test::g_viewer = viewer;
  return RUN_ALL_TESTS();
}
