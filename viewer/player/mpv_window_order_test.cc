// CWMPPlayer4's picture whatever the order of "the title opens" and "the
// player's window is shown, moved, resized or shown again", each order forced:
// the window's show held back by the test, and a title served over HTTP whose
// first frame the test holds back (held_back_server.py) until it has done its
// steps. Against real clips, inside a private X session.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/mem_env.h"
#include "viewer/player/mpv_player.h"
#include "viewer/player/testing/mpv_test_support.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The map states of the windows inside `parent` (mpv's video window is the
// one window it puts there).
std::vector<int> ChildMapStates(WId parent) {
  xcb_connection_t* c = Connection();
  std::vector<int> states;
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(parent)), nullptr);
  if (!tree) return states;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    states.push_back(attributes ? attributes->map_state : -1);
    free(attributes);
  }
  free(tree);
  return states;
}

std::string Describe(const std::vector<int>& states) {
  static const char* const kNames[] = {"unmapped", "unviewable", "viewable"};
  std::string text = std::to_string(states.size()) + " window(s):";
  for (int state : states) text += std::string(" ") + (state >= 0 ? kNames[state] : "gone");
  return text;
}

// held_back_server.py serving one clip, its first frame held back.
class HeldBackTitle {
 public:
  explicit HeldBackTitle(const std::string& clip) {
    server_.setProgram("python3");
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.setArguments({QString::fromUtf8(CV_SOURCE_DIR "/tests/support/held_back_server.py"),
                          QString::fromStdString(clip), "--hold", "mdat"});
    server_.start();
    const std::string first = NextLine();
    if (first.rfind("port ", 0) == 0) url_ = "http://127.0.0.1:" + first.substr(5) + "/held.mp4";
  }
  ~HeldBackTitle() {
    server_.closeWriteChannel();
    if (!server_.waitForFinished(5000)) server_.kill();
  }
  const std::string& url() const { return url_; }
  // The next line the server says ("held", "released"), or "" when none
  // comes (the server's end, or 15 s without one).
  std::string NextLine() {
    const bool arrived = WaitUntil([&] { return server_.canReadLine(); }, 15s, HandleQtEvents);
    return arrived ? server_.readLine().trimmed().toStdString() : std::string();
  }
  void Release() { server_.write("release\n"); }

 private:
  QProcess server_;
  std::string url_;
};

// held.mp4: an MP4 clip with its index first, which mpv opens without
// reading a frame, as the user's mpv.conf of this session tells it to.
class HeldClipEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                           "-i", "testsrc=duration=10:size=320x240:rate=25", "-c:v",
                                           "libx264", "-preset", "ultrafast", "-moov_size",
                                           "600000", QString::fromStdString(ClipPath("held.mp4"))}),
              0);
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/cinevo";
    ASSERT_TRUE(QDir().mkpath(config));
    QFile conf(config + "/mpv.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("demuxer=lavf\ndemuxer-lavf-probe-info=no\n");
  }
};

class MpvWindowOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(320, 240);
    player_ = new CWMPPlayer4(window_.get(), log_);
    player_->setGeometry(0, 0, 320, 240);
    player_->SetPlayStateChangeHandler([this](int state) { states_.push_back(state); });
  }
  void ShowAndWaitUntilOnScreen() {
    window_->show();
    ASSERT_TRUE(
        WaitUntil([&] { return player_->windowHandle()->isExposed(); }, 10s, HandleQtEvents));
  }
  void Open(const std::string& url) {
    player_->put_URL(url);
    player_->controls().play();
  }
  // Playing, mpv's window viewable and the test picture on the screen.
  void ExpectThePicture() {
    ASSERT_TRUE(WaitUntil([&] { return !states_.empty() && states_.back() == kPlayStatePlaying; },
                          10s, HandleQtEvents));
    const WId window = player_->winId();
    EXPECT_TRUE(WaitUntil([&] { return ChildMapStates(window) == std::vector<int>{2}; }, 10s,
                          HandleQtEvents))
        << Describe(ChildMapStates(window));
    EXPECT_TRUE(WaitUntil([&] { return ColoursShown(player_) > 20; }, 10s, HandleQtEvents))
        << ColoursShown(player_) << " colours";
  }

  RecordingLog log_;  // outlives the player
  std::unique_ptr<QWidget> window_;
  CWMPPlayer4* player_ = nullptr;
  std::vector<int> states_;
};

// The title asked for while the window's show is held back: nothing opens
// until the window is up (mpv has no window yet), then it plays and shows.
TEST_F(MpvWindowOrderTest, ATitleAskedForBeforeTheWindowIsShownWaitsForIt) {
  Open(ClipPath("ten.mkv"));
  EXPECT_TRUE(player_->AwaitingWindow());
  EXPECT_EQ(player_->get_playState(), kPlayStateTransitioning);
  EXPECT_EQ(player_->get_status(), "Opening media");
  EXPECT_EQ(ChildMapStates(player_->winId()), std::vector<int>{}) << "mpv has a window already";
  ShowAndWaitUntilOnScreen();
  ExpectThePicture();
  EXPECT_FALSE(player_->AwaitingWindow());
  // One line, once: what the player draws and sounds with.
  std::vector<std::string> outputLines;
  for (const std::string& line : log_.Lines())
    if (line.rfind("Video output: ", 0) == 0) outputLines.push_back(line);
  ASSERT_EQ(outputLines.size(), 1u);
  EXPECT_NE(outputLines[0].find(", video h264 320x240 decoded by "), std::string::npos)
      << outputLines[0];
  EXPECT_NE(outputLines[0].find(", audio "), std::string::npos) << outputLines[0];
}

// A title that opens slowly: mpv has made its video window and waits for the
// first frame, held back by the server, while the window is shown, moved,
// resized or hidden and shown again; then the frame comes.
TEST_F(MpvWindowOrderTest, ATitleThatOpensSlowlyShowsWhateverTheWindowDidMeanwhile) {
  struct Order {
    const char* name;
    bool titleFirst;  // put_URL before the window is shown
    std::function<void(QWidget& window)> meanwhile;
  } orders[] = {
      {"title first", true, [](QWidget&) {}},
      {"window first", false, [](QWidget&) {}},
      {"moved", false, [](QWidget& window) { window.move(window.x() + 40, window.y() + 30); }},
      {"resized", false, [](QWidget& window) { window.resize(400, 300); }},
      {"shown again", false,
       [](QWidget& window) {
         window.hide();
         window.show();
       }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    TearDown();
    SetUp();
    HeldBackTitle title(ClipPath("held.mp4"));
    ASSERT_FALSE(title.url().empty());
    if (order.titleFirst) {
      // Asked for before the player's window is shown: the player waits
      // for it, and mpv has the title only once it is on the screen.
      Open(title.url());
      ASSERT_TRUE(player_->AwaitingWindow()) << "the title did not wait for the window";
    }
    ShowAndWaitUntilOnScreen();
    if (!order.titleFirst) Open(title.url());
    // Up to the held frame, with mpv's video window made.
    ASSERT_EQ(title.NextLine(), "held");
    const WId window = player_->winId();
    ASSERT_TRUE(WaitUntil([&] { return ChildMapStates(window).size() == 1; }, 10s, HandleQtEvents))
        << "mpv made no video window: " << Describe(ChildMapStates(window));
    EXPECT_FALSE(player_->AwaitingWindow());
    order.meanwhile(*window_);
    ASSERT_TRUE(
        WaitUntil([&] { return player_->windowHandle()->isExposed(); }, 10s, HandleQtEvents));
    title.Release();
    ExpectThePicture();
  }
}

}  // namespace
}  // namespace cv

int main(int argc, char** argv) {
  return cv::RunPlayerTests(argc, argv, new cv::HeldClipEnvironment);
}
