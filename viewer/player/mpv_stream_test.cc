// The player over HTTP, from a local server that sends the clips as fast as
// it can or slower than they play (inside the player tests' X session).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "viewer/player/testing/mpv_player_fixture.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

// A local HTTP server for the clips, sending at most `rate` bytes a second
// (0: as fast as it can); ended with the test.
constexpr const char* kServerScript = R"(
import functools, http.server, sys, time
rate, root = int(sys.argv[1]), sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
    def copyfile(self, source, out):
        while block := source.read(4096):
            out.write(block)
            if rate: time.sleep(len(block) / rate)
server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=root))
print("port", server.server_address[1], flush=True)
server.serve_forever()
)";

class ClipServer : public QProcess {
 public:
  ~ClipServer() override {
    kill();
    waitForFinished();
  }
  // The URL of the clip, or "" when the server does not come up.
  std::string Start(int rate, const char* clip) {
    setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start("python3", {"-c", kServerScript, QString::number(rate), gClipDir->path()});
    QRegularExpression banner("port (\\d+)");
    QString output;
    QElapsedTimer clock;
    clock.start();
    while (state() != QProcess::NotRunning && clock.elapsed() < 30000) {
      waitForReadyRead(100);
      output += readAllStandardOutput();
      QRegularExpressionMatch port = banner.match(output);
      if (port.hasMatch()) return "http://127.0.0.1:" + port.captured(1).toStdString() + "/" + clip;
    }
    return "";
  }
};

TEST_F(MpvPlayerTest, OverHttpTheCacheFills) {
  ClipServer server;
  std::string url = server.Start(0, "ten.mkv");
  ASSERT_NE(url, "");
  OpenAndPlay(url);
  EXPECT_TRUE(WaitUntil([&] { return player_->network().get_downloadProgress() == 100; }, 10s,
                        HandleQtEvents));
  EXPECT_NEAR(player_->currentMedia().get_duration(), 10.0, 0.1);
  player_->close();
}

// A stream slower than its bit rate runs dry: Buffering, with the cache's
// fill in the status, then Playing again.
TEST_F(MpvPlayerTest, ASlowStreamBuffers) {
  ClipServer server;
  std::string url = server.Start(20000, "ten.mkv");  // about 60% of the bit rate
  ASSERT_NE(url, "");
  player_->put_URL(url);
  player_->controls().play();
  ASSERT_TRUE(WaitForState(kPlayStateBuffering));
  ASSERT_TRUE(WaitForState(kPlayStatePlaying));
  std::vector<std::string> statuses = statuses_;
  std::vector<int> states = TakeStates();
  EXPECT_EQ(states.front(), kPlayStateTransitioning);
  size_t buffering = std::find(states.begin(), states.end(), kPlayStateBuffering) - states.begin();
  ASSERT_LT(buffering, states.size());
  EXPECT_TRUE(QRegularExpression("^Buffering \\(\\d+%\\)$")
                  .match(QString::fromStdString(statuses[buffering]))
                  .hasMatch())
      << statuses[buffering];
  int progress = player_->network().get_downloadProgress();
  EXPECT_GT(progress, 0);
  EXPECT_LT(progress, 100);
}

}  // namespace
}  // namespace cv
