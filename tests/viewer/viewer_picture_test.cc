// The real viewer shows the title's picture whatever the order of "the title
// opens" and "the viewer's window is shown", each order forced: the show held
// back by the viewer's test hook (CINEVO_TEST_HOLD_SHOW) while a title that
// opens at once goes as far as it can, and a title served over HTTP whose
// first frame the test holds back (held_back_server.py) until mpv has made
// its video window in the shown viewer. Registered for a display numbered
// below 10 and one numbered 10 or above (mpv draws through shared memory
// only on the former), at 1920x1080 and 1280x720.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {
namespace {

using namespace std::chrono_literals;

const char* g_viewer = nullptr;
const char* g_server = nullptr;
// The clip that held_back_server.py serves: 20 s, its index ahead of its
// media data, made once per build tree (the test viewer_picture_clip).
const char* g_heldClip = nullptr;
constexpr int kStopKey = 89;
constexpr int kStripHeight = 45;  // the on-screen strip above the picture
// Bounds, not timings: a step of the start (Qt, mpv, the first frames) takes
// a second on a quiet machine and many on a loaded one; what is on screen
// settles faster once playing.
constexpr auto kSlowStep = 45s;
constexpr auto kSettle = 10s;

bool Colourful(const std::uint8_t* p) { return p[0] + p[1] + p[2] > 150; }

// Map states ("IsViewable", ...) of mpv's video windows on the display.
std::vector<std::string> MpvWindowStates() {
  std::vector<std::string> states;
  std::istringstream tree(Shell("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  while (std::getline(tree, line)) {
    if (line.find("\"mpv\")") == std::string::npos) continue;
    const auto at = line.find("0x");
    const std::string id = line.substr(at, line.find(' ', at) - at);
    const std::string info = Shell("xwininfo -id " + id + " 2>/dev/null");
    const auto state = info.find("Map State: ");
    states.push_back(state == std::string::npos
                         ? "gone"
                         : info.substr(state + 11, info.find('\n', state) - state - 11));
  }
  return states;
}

std::string Join(const std::vector<std::string>& items) {
  std::string text = std::to_string(items.size()) + ":";
  for (const std::string& item : items) text += " " + item;
  return text;
}

// held_back_server.py on the held clip, talked to through a FIFO (its
// stdin) and a file (its stdout).
class HeldBackServer {
 public:
  explicit HeldBackServer(const std::string& dir) : out_(dir + "/server.out") {
    const std::string clip = g_heldClip;
    // The FIFO is open here for reading and writing before the server opens
    // it, so neither side waits for the other; the server's input ends as
    // this end closes.
    const std::string in = dir + "/server.in";
    mkfifo(in.c_str(), 0600);
    in_ = open(in.c_str(), O_RDWR | O_CLOEXEC);
    Shell("python3 " + std::string(g_server) + " " + clip + " <" + in + " >" + out_ +
          " 2>&1 & echo $! >" + dir + "/server.pid");
    pid_ = std::stoi(Shell("cat " + dir + "/server.pid"));
  }
  ~HeldBackServer() {
    if (in_ >= 0) close(in_);  // the server ends with its input
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  bool Said(const std::string& line) const {
    std::ifstream out(out_);
    std::string said;
    while (std::getline(out, said))
      if (said == line) return true;
    return false;
  }
  std::string Port() const {
    std::ifstream out(out_);
    std::string word, port;
    out >> word >> port;
    return word == "port" ? port : "";
  }
  void Release() {
    const char line[] = "release\n";
    ASSERT_EQ(write(in_, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
  }
  std::string Output() const { return Shell("cat " + out_); }

 private:
  std::string out_;
  int in_ = -1;
  int pid_ = -1;
};

class ViewerPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_viewer, nullptr);
    ASSERT_NE(g_heldClip, nullptr);
    struct stat held {};
    ASSERT_EQ(stat(g_heldClip, &held), 0) << g_heldClip;
    ASSERT_GT(held.st_size, 0) << g_heldClip;
    ASSERT_FALSE(Clip().empty());
    const Screenshot shot = TakeScreenshot();
    width_ = shot.width;
    height_ = shot.height;
    ASSERT_GT(width_, 0);
  }
  void Fail(const ViewerProcess& viewer) { std::fprintf(stderr, "%s", viewer.Describe().c_str()); }
  // Playing, mpv's window viewable, the picture below the strip; then
  // STOP_KEY ends the viewer with 0.
  void ExpectThePictureAndStop(HostPeer& peer, ViewerProcess& viewer) {
    // A generous bound: a loaded machine plays the first seconds slowly.
    const bool active =
        WaitUntil([&] { return viewer.Logged("bPlayerActive = TRUE"); }, kSlowStep, kLookPause);
    EXPECT_TRUE(active) << "not playing steadily after " << kSlowStep.count() << " s";
    EXPECT_TRUE(
        WaitUntil([] { return MpvWindowStates() == std::vector<std::string>{"IsViewable"}; },
                  kSettle, kLookPause))
        << "mpv's windows: " << Join(MpvWindowStates());
    int colourful = 0;
    const int enough = width_ * 100;  // the test picture covers a good part of the screen
    WaitUntil(
        [&] {
          const Screenshot shot = TakeScreenshot();
          colourful = shot.width == width_
                          ? shot.Count(0, kStripHeight + 10, width_, height_, Colourful)
                          : 0;
          return colourful > enough;
        },
        kSettle, kLookPause);
    EXPECT_GT(colourful, enough) << "colourful pixels below the strip";
    if (HasFailure()) Fail(viewer);
    peer.Post(kStopKey);
    ExpectStopEndsIt(viewer);
  }
  // The viewer ends with 0 after a STOP_KEY posted.
  void ExpectStopEndsIt(ViewerProcess& viewer) {
    int status = -1;
    const bool ended = viewer.WaitForExit(kSlowStep, &status);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(viewer);
    ASSERT_TRUE(ended) << "the viewer did not end after STOP_KEY";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status
        << (WIFSIGNALED(status) ? ", ended by signal " + std::to_string(WTERMSIG(status)) : "");
  }

  int width_ = 0, height_ = 0;
};

// Each order: the title opens at once (a file) or slowly (its first frame
// held back until mpv has made its video window), and the viewer's show is
// held back until the title has gone as far as it can without the window,
// or not.
TEST_F(ViewerPictureTest, ThePictureShowsInEveryOrder) {
  struct Order {
    const char* name;
    bool slowTitle;
    bool showHeldBack;
  } orders[] = {
      {"title at once, show held back", false, true},
      {"slow title, show held back", true, true},
      {"slow title, show at once", true, false},
  };
  const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/cinevo";
  Shell("mkdir -p " + config);
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    TempDir dir;
    // mpv opens the slow title without reading a frame (the user's mpv.conf).
    std::ofstream(config + "/mpv.conf")
        << (order.slowTitle ? "demuxer=lavf\ndemuxer-lavf-probe-info=no\n" : "");
    std::unique_ptr<HeldBackServer> server;
    std::string url = "file://" + Clip();
    if (order.slowTitle) {
      server = std::make_unique<HeldBackServer>(dir.path());
      ASSERT_TRUE(WaitUntil([&] { return !server->Port().empty(); }, 10s, kLookPause))
          << server->Output();
      url = "http://127.0.0.1:" + server->Port() + "/held.mp4";
    }
    auto heldFrame = [&] { return !server || server->Said("held"); };
    const std::string fifo = dir.path() + "/hold";
    if (order.showHeldBack) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      setenv("CINEVO_TEST_HOLD_SHOW", fifo.c_str(), 1);
    }
    HostPeer peer(url, order.name, 0, 0);
    ViewerProcess viewer(g_viewer, dir.path(), peer.name());
    unsetenv("CINEVO_TEST_HOLD_SHOW");
    if (order.showHeldBack) {
      // The FIFO opens for writing once the viewer holds its show (it has
      // it open for reading then).
      int release = -1;
      const bool holding = WaitUntil(
          [&] { return (release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
          kSlowStep, kLookPause);
      if (!holding) Fail(viewer);
      ASSERT_TRUE(holding) << "the viewer never held its show";
      // The title goes as far as it can without the window: the player
      // waits for its window, or mpv makes its video window (and waits for
      // a held frame).
      const bool asFarAsItGoes = WaitUntil(
          [&] {
            return viewer.Logged("The title waits for the player's window to be shown") ||
                   (!MpvWindowStates().empty() && heldFrame());
          },
          kSlowStep, kLookPause);
      ASSERT_TRUE(asFarAsItGoes) << "neither mpv's window nor the player's wait; mpv's windows: "
                                 << Join(MpvWindowStates());
      ASSERT_EQ(write(release, "x", 1), 1);
      close(release);
    }
    if (server) {
      const bool held = WaitUntil([&] { return heldFrame() && !MpvWindowStates().empty(); },
                                  kSlowStep, kLookPause);
      if (!held) Fail(viewer);
      ASSERT_TRUE(held) << "server: " << server->Output()
                        << "; mpv's windows: " << Join(MpvWindowStates());
      EXPECT_TRUE(WaitUntil([] { return WindowRect(WindowNamed("CinevoViewer")).mapped; }, kSettle,
                            kLookPause))
          << "the viewer's window is not up while the title is held";
      server->Release();
    }
    ExpectThePictureAndStop(peer, viewer);
  }
  std::remove((config + "/mpv.conf").c_str());
}

// STOP_KEY ends the viewer with 0 at each stage of a slow start: the show
// held back while the title waits, the window shown while the title's first
// frame is held back, and the frame let go with the title playing but not yet
// steadily (the host's start position not yet applied).
TEST_F(ViewerPictureTest, StopKeyEndsItAtEveryStageOfTheStart) {
  enum class Stage { kShowHeld, kFrameHeld, kJustPlaying };
  const struct {
    const char* name;
    Stage stage;
  } stages[] = {
      {"show held back", Stage::kShowHeld},
      {"first frame held back", Stage::kFrameHeld},
      {"playing, not yet steadily", Stage::kJustPlaying},
  };
  const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/cinevo";
  Shell("mkdir -p " + config);
  std::ofstream(config + "/mpv.conf") << "demuxer=lavf\ndemuxer-lavf-probe-info=no\n";
  for (const auto& [name, stage] : stages) {
    SCOPED_TRACE(name);
    TempDir dir;
    HeldBackServer server(dir.path());
    ASSERT_TRUE(WaitUntil([&] { return !server.Port().empty(); }, 10s, kLookPause))
        << server.Output();
    const std::string fifo = dir.path() + "/hold";
    if (stage == Stage::kShowHeld) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      setenv("CINEVO_TEST_HOLD_SHOW", fifo.c_str(), 1);
    }
    HostPeer peer("http://127.0.0.1:" + server.Port() + "/held.mp4", name, 0, 0);
    ViewerProcess viewer(g_viewer, dir.path(), peer.name());
    unsetenv("CINEVO_TEST_HOLD_SHOW");
    int hold = -1;  // open while the show is held back
    bool reached = false;
    switch (stage) {
      case Stage::kShowHeld:
        reached = WaitUntil(
            [&] { return (hold = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
            kSlowStep, kLookPause);
        break;
      case Stage::kFrameHeld:
        reached = WaitUntil([&] { return server.Said("held") && !MpvWindowStates().empty(); },
                            kSlowStep, kLookPause);
        break;
      case Stage::kJustPlaying:
        reached = WaitUntil([&] { return server.Said("held") && !MpvWindowStates().empty(); },
                            kSlowStep, kLookPause);
        if (reached) {
          server.Release();
          reached = WaitUntil(
              [&] {
                for (const std::string& line : viewer.Log())
                  if (line.rfind("PlayState(3) ", 0) == 0) return true;
                return false;
              },
              kSlowStep, kLookPause);
        }
        break;
    }
    if (!reached) Fail(viewer);
    ASSERT_TRUE(reached) << "the stage never came; server: " << server.Output()
                         << "; mpv's windows: " << Join(MpvWindowStates());
    peer.Post(kStopKey);
    ExpectStopEndsIt(viewer);
    if (hold >= 0) close(hold);
  }
  std::remove((config + "/mpv.conf").c_str());
}

}  // namespace
}  // namespace cv::x11test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 3) {
    cv::x11test::g_viewer = argv[1];
    cv::x11test::g_server = argv[2];
    cv::x11test::g_heldClip = argv[3];
  }
  return RUN_ALL_TESTS();
}
