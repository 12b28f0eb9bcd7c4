// The real viewer under Xvfb with openbox and a tint2 panel, driven through
// a real command block by this test acting as the host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <regex>

#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {
namespace {

using namespace std::chrono_literals;

const char* g_viewer = nullptr;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

bool Green(const std::uint8_t* p) { return p[1] > 150 && p[0] < 100 && p[2] < 100; }
bool Dark(const std::uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 70; }
bool Colourful(const std::uint8_t* p) { return p[0] + p[1] + p[2] > 150; }

// Seconds of the last "CurrentPosition: mm:ss" line; -1 when there is none.
int LastPosition(const ViewerProcess& viewer) {
  static const std::regex line(R"(CurrentPosition: (\d+):(\d+)  DownloadProgress: \d+%)");
  int seconds = -1;
  for (const std::string& logged : viewer.Log()) {
    std::smatch match;
    if (std::regex_match(logged, match, line))
      seconds = std::stoi(match[1]) * 60 + std::stoi(match[2]);
  }
  return seconds;
}

// Waits for the next progress line: the tick after it has run, and with it
// every repaint that earlier commands asked for.
bool WaitForNextTick(const ViewerProcess& viewer) {
  auto ticks = [&viewer] {
    int count = 0;
    for (const std::string& line : viewer.Log())
      count += line.rfind("CurrentPosition: ", 0) == 0 ? 1 : 0;
    return count;
  };
  const int before = ticks();
  return WaitUntil([&] { return ticks() > before; }, 10s, kLookPause);
}

class ViewerX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_viewer, nullptr);
    ASSERT_FALSE(Clip().empty());
    ASSERT_TRUE(WaitUntil(PanelShown, 15s, kLookPause));
  }
  // A window titled as the host's main frame, at a place of its own.
  void StartHostWindow() {
    Shell(
        "xmessage -title 'SageTV Client' -geometry 400x200+200+150 'SageTV Client' >/dev/null 2>&1 "
        "& echo $! > " +
        dir_.path() + "/host.pid");
    ASSERT_TRUE(WaitUntil([] { return WindowNamed("SageTV Client") != 0; }, 15s, kLookPause));
    host_ = WindowNamed("SageTV Client");
    ASSERT_TRUE(WaitUntil([this] { return WindowRect(host_).mapped; }, 15s, kLookPause));
    hostBefore_ = WindowRect(host_);
  }
  void TearDown() override {
    if (host_ != 0) Shell("kill $(cat " + dir_.path() + "/host.pid) 2>/dev/null");
  }
  // Starts the viewer and waits until playback is active.
  std::unique_ptr<ViewerProcess> StartViewer(HostPeer& peer) {
    auto viewer = std::make_unique<ViewerProcess>(g_viewer, dir_.path(), peer.name());
    // A generous bound: on a loaded machine the viewer's start alone (Qt,
    // mpv, the first frames) takes many seconds.
    const bool active =
        WaitUntil([&] { return viewer->Logged("bPlayerActive = TRUE"); }, 45s, kLookPause);
    EXPECT_TRUE(active) << "not playing steadily after 45 s\n" << viewer->Describe();
    return viewer;
  }
  std::string Url() const { return "file://" + Clip(); }

  TempDir dir_;
  unsigned long host_ = 0;
  Rect hostBefore_;
};

TEST_F(ViewerX11Test, PlaysFullScreenUnderTheStripObeysCommandsAndStops) {
  StartHostWindow();
  HostPeer peer(Url(), "Test Clip", 3, 3);
  auto viewer = StartViewer(peer);
  EXPECT_EQ(peer.block().nReplyCode, 2);
  EXPECT_TRUE(viewer->Logged("Reposition: StartPos: 3"));

  // The window covers the screen, the panel is gone, the host is parked.
  const Rect window = WindowRect(WindowNamed("CinevoViewer"));
  EXPECT_EQ((std::vector<int>{window.x, window.y, window.width, window.height}),
            (std::vector<int>{0, 0, kScreenWidth, kScreenHeight}));
  EXPECT_FALSE(PanelShown());
  EXPECT_GE(WindowRect(host_).x, kScreenWidth - 100);

  // The black strip with green text above the playing video (INFO_KEY keeps
  // it up however long the start took).
  peer.Post(24);
  ASSERT_TRUE(WaitUntil([&] { return viewer->Logged("INFO_KEY"); }, 10s, kLookPause));
  ASSERT_TRUE(WaitForNextTick(*viewer));
  const Screenshot shot = TakeScreenshot();
  ASSERT_EQ(shot.width, kScreenWidth);
  EXPECT_GT(shot.Count(170, 0, kScreenWidth - 170, 25, Green), 50) << "title line";
  EXPECT_GT(shot.Count(20, 4, 150, 25, Green), 30) << "position";
  EXPECT_GT(shot.Count(kScreenWidth - 45, 2, kScreenWidth, 36, Green), 20) << "PREV, NEXT";
  const int stripPixels = kScreenWidth * 25;
  EXPECT_GT(shot.Count(0, 0, kScreenWidth, 25, Dark), stripPixels * 9 / 10)
      << "black behind the text";
  EXPECT_GT(shot.Count(0, 60, kScreenWidth, kScreenHeight, Colourful), kScreenWidth * 300)
      << "video";

  // Skips move the real player.
  ASSERT_TRUE(WaitUntil([&] { return LastPosition(*viewer) >= 3; }, 15s, kLookPause));
  const int before = LastPosition(*viewer);
  peer.Post(8, 30);
  ASSERT_TRUE(WaitUntil([&] { return LastPosition(*viewer) >= before + 28; }, 15s, kLookPause))
      << LastPosition(*viewer);
  const int skipped = LastPosition(*viewer);
  peer.Post(9, 20);
  EXPECT_TRUE(WaitUntil([&] { return LastPosition(*viewer) <= skipped - 15; }, 15s, kLookPause))
      << LastPosition(*viewer);

  // Volume: the title line ends with the volume read back from the player,
  // so up, up, down shows the same line first and last and another between.
  auto titleAfter = [&](int code, int count) {
    peer.Post(code);
    EXPECT_TRUE(WaitUntil(
        [&] { return viewer->CountLogged(code == 13 ? "VOL_UP_KEY" : "VOL_DN_KEY") == count; }, 10s,
        kLookPause));
    EXPECT_TRUE(WaitForNextTick(*viewer));
    return TakeScreenshot().Crop(170, 0, kScreenWidth - 170, 25);
  };
  const auto first = titleAfter(13, 1);
  const auto second = titleAfter(13, 2);
  const auto third = titleAfter(14, 1);
  EXPECT_NE(first, second);
  EXPECT_EQ(first, third);

  // Pause and play change the real player's state.
  peer.Post(6);
  EXPECT_TRUE(
      WaitUntil([&] { return viewer->Logged("PlayState(2) Paused (Paused)"); }, 10s, kLookPause));
  const int playingBefore = viewer->CountLogged("PlayState(3) Playing (Playing)");
  peer.Post(7);
  EXPECT_TRUE(WaitUntil(
      [&] { return viewer->CountLogged("PlayState(3) Playing (Playing)") > playingBefore; }, 10s,
      kLookPause));

  // STOP_KEY ends it and puts the host window and the panel back.
  peer.Post(89);
  int status = -1;
  ASSERT_TRUE(viewer->WaitForExit(5s, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(WaitUntil(PanelShown, 10s, kLookPause));
  EXPECT_TRUE(WaitUntil(
      [&] { return WindowRect(host_).x == hostBefore_.x && WindowRect(host_).y == hostBefore_.y; },
      10s, kLookPause))
      << WindowRect(host_).x << "," << WindowRect(host_).y << " was " << hostBefore_.x << ","
      << hostBefore_.y;
  EXPECT_EQ(WindowRect(host_).width, hostBefore_.width);
  const auto log = viewer->Log();
  auto stop = std::find(log.begin(), log.end(), "STOP_KEY");
  ASSERT_NE(stop, log.end());
  EXPECT_EQ(std::find_if(stop + 1, log.end(),
                         [](const std::string& l) { return l.find("_KEY") != std::string::npos; }),
            log.end());
}

TEST_F(ViewerX11Test, HostHeartbeatStopsAndTheViewerEndsAfterNineTicks) {
  HostPeer peer(Url(), "Heartbeat", 0, 0);
  auto viewer = StartViewer(peer);
  const auto stopped = std::chrono::steady_clock::now();
  peer.StopBeating();
  ASSERT_TRUE(viewer->WaitForExit(15s));
  const auto took = std::chrono::steady_clock::now() - stopped;
  EXPECT_GE(took, 8s);
  // The shutdown line is the last one of the viewer's own; only the play
  // states that stopping the player raises come after it.
  // mpv's own lines (a busy machine has it warn) may come anywhere.
  auto log = viewer->Log();
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.rfind("mpv: ", 0) == 0; }),
            log.end());
  while (!log.empty() && log.back().rfind("PlayState(", 0) == 0) log.pop_back();
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(log.back(), "We have lost communication with Sage too long.   SHUTDOWN");
  int missing = 0;
  for (auto line = log.rbegin() + 1; line != log.rend() && missing < 9; ++line) {
    if (*line == "Missing hearbeat from Sage app") ++missing;
    if (line->rfind("CurrentPosition", 0) != 0 && line->rfind("Missing", 0) != 0 &&
        line->rfind("OSD off", 0) != 0)
      break;
  }
  EXPECT_EQ(missing, 9) << "the lines before the shutdown line do not show nine silent ticks";
  EXPECT_TRUE(WaitUntil(PanelShown, 10s, kLookPause));
}

// A title that mpv refuses: the viewer still beats every second (so the
// library's guard keeps the panel hidden under it) and still ends when the
// host's heartbeat stops, showing the panel again.
TEST_F(ViewerX11Test, ATitleThatCannotBeOpenedStillBeatsAndEndsWithoutTheHost) {
  const std::string broken = dir_.path() + "/broken.mkv";
  Shell("head -c 65536 /dev/urandom > " + broken);
  HostPeer peer("file://" + broken, "Broken", 0, 0);
  ViewerProcess viewer(g_viewer, dir_.path(), peer.name());
  const auto beats = [&peer] { return LoadField(peer.block().nViewerHeartbeat); };
  ASSERT_TRUE(WaitUntil([&] { return beats() >= 5; }, 30s, kLookPause))
      << "the viewer's heartbeat stands at " << beats() << " after 30 s";
  EXPECT_FALSE(PanelShown());
  EXPECT_FALSE(viewer.Logged("bPlayerActive = TRUE"));
  peer.StopBeating();
  const std::uint32_t atStop = beats();
  ASSERT_TRUE(viewer.WaitForExit(30s)) << "the viewer runs on without the host";
  EXPECT_GE(beats(), atStop + 8) << "it beat on until it ended";
  EXPECT_TRUE(viewer.Logged("We have lost communication with Sage too long.   SHUTDOWN"));
  EXPECT_TRUE(WaitUntil(PanelShown, 10s, kLookPause));
}

TEST_F(ViewerX11Test, SigtermEndsThroughTheNormalWayOut) {
  StartHostWindow();
  HostPeer peer(Url(), "Signal", 0, 0);
  auto viewer = StartViewer(peer);
  EXPECT_FALSE(PanelShown());
  viewer->Signal(SIGTERM);
  int status = -1;
  ASSERT_TRUE(viewer->WaitForExit(5s, &status));
  EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_TRUE(viewer->Logged("Ending on signal 15"));
  EXPECT_TRUE(WaitUntil(PanelShown, 10s, kLookPause));
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(host_).x == hostBefore_.x; }, 10s, kLookPause));
}

TEST_F(ViewerX11Test, CloseRequestEndsItAndThePanelComesBack) {
  HostPeer peer(Url(), "Close", 0, 0);
  auto viewer = StartViewer(peer);
  EXPECT_FALSE(PanelShown());
  unsigned long window = 0;
  // The window the window manager acts on: a close request for any other
  // is dropped.
  ASSERT_TRUE(WaitUntil([&] { return (window = ManagedWindowOfClass("CinevoViewer")) != 0; }, 15s,
                        kLookPause))
      << "the window manager does not manage the viewer's window";
  // A person would click again should the window manager lose a request.
  bool ended = false;
  int attempts = 0;
  while (attempts < 3 && !ended) {
    RequestClose(window);
    ++attempts;
    ended = viewer->WaitForExit(15s);
    if (!ended) {
      // What the request went to, against what the window manager manages.
      std::fprintf(stderr, "close request %d to 0x%lx unanswered; managed now:\n%s", attempts,
                   window,
                   Shell("for w in $(xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr -d ,);"
                         " do echo \"  $w $(xprop -id $w WM_CLASS _NET_WM_STATE | tr '\\n' ' ')\";"
                         " done")
                       .c_str());
    }
  }
  if (!ended) {
    for (const std::string& line : viewer->Log())
      if (line.rfind("CurrentPosition: ", 0) != 0)
        std::fprintf(stderr, "viewer log: %s\n", line.c_str());
  }
  ASSERT_TRUE(ended) << attempts << " close requests, 15 s each, left the viewer running";
  EXPECT_TRUE(WaitUntil(PanelShown, 10s, kLookPause));
}

TEST_F(ViewerX11Test, ABlockThatCannotBeOpenedEndsItSilently) {
  const std::string name = "/cv_viewer_x11_refused_" + std::to_string(getpid());
  const std::string path = "/dev/shm" + name;
  Shell("head -c 432 /dev/zero > " + path + " && chmod 0644 " + path);
  ViewerProcess viewer(g_viewer, dir_.path(), name);
  EXPECT_TRUE(viewer.WaitForExit(5s));
  std::remove(path.c_str());
  struct stat info;
  EXPECT_NE(stat((dir_.path() + "/CinevoViewer.txt").c_str(), &info), 0) << "no log file";
  EXPECT_TRUE(PanelShown());
}

}  // namespace
}  // namespace cv::x11test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Absolute, as the viewer is started in a folder of its own.
  static char viewer[PATH_MAX];
  if (argc > 1 && realpath(argv[1], viewer) != nullptr) cv::x11test::g_viewer = viewer;
  return RUN_ALL_TESTS();
}
