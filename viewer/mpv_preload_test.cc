// CWMPPlayer4's early start (Preload before the window is up, put_URL
// taking the load over) and its one line on the video output, against real
// clips, inside a private X session (run_in_xsession.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/mpv_player.h"

namespace cv {
namespace {

QTemporaryDir* gClips = nullptr;

std::string Clip(const char* name) { return gClips->filePath(name).toStdString(); }

bool MakeClip(const char* name, int seconds) {
  const QString length = QString::number(seconds);
  return QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=duration=" + length + ":size=320x240:rate=25", "-f", "lavfi",
                                      "-i", "sine=frequency=440:duration=" + length, "-c:v", "libx264",
                                      "-preset", "ultrafast", "-c:a", "aac", "-shortest",
                                      QString::fromStdString(Clip(name))}) == 0;
}

class Clips : public ::testing::Environment {
 public:
  void SetUp() override {
    gClips = new QTemporaryDir();
    ASSERT_TRUE(MakeClip("ten.mkv", 10));
    ASSERT_TRUE(MakeClip("two.mkv", 2));
  }
  void TearDown() override { delete gClips; }
};

class MpvPreloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the viewer does it: the player exists and preloads before its
    // window is placed or shown.
    window_ = std::make_unique<QWidget>();
    player_ = new CWMPPlayer4(window_.get());
    player_->SetOutputLog([this](const std::string& line) { lines_.push_back(line); });
    player_->SetPlayStateChangeHandler([this](int state) { states_.push_back(state); });
  }
  void Show() {
    window_->resize(320, 240);
    player_->setGeometry(0, 0, 320, 240);
    window_->show();
  }
  bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    return true;
  }
  bool WaitForState(int state) {
    return WaitFor([&] { return !states_.empty() && states_.back() == state; });
  }

  std::unique_ptr<QWidget> window_;
  CWMPPlayer4* player_ = nullptr;
  std::vector<int> states_;
  std::vector<std::string> lines_;
};

TEST_F(MpvPreloadTest, PutUrlTakesThePreloadedTitleOverOrLoadsAnother) {
  struct Case {
    bool eventsBetween;  // the preload's own events handled before put_URL
    const char* preload;
    const char* url;
    double duration;
  } cases[] = {
      {false, "ten.mkv", "ten.mkv", 10},  // the viewer's way: nothing runs between
      {true, "ten.mkv", "ten.mkv", 10},   // the first picture already there, paused
      {true, "ten.mkv", "two.mkv", 2},    // the host changed the title meanwhile
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preload) + " then " + c.url + (c.eventsBetween ? ", events between" : ""));
    player_->close();
    states_.clear();
    player_->Preload(Clip(c.preload));
    if (c.eventsBetween) {
      // Loaded and held at its first picture: no playing before put_URL.
      ASSERT_TRUE(WaitFor([&] { return player_->currentMedia().get_duration() > 0; }));
      WaitFor([] { return false; }, 300);
      EXPECT_LT(player_->controls().get_currentPosition(), 0.1);  // the first frame's time
    }
    player_->put_URL(Clip(c.url));
    player_->controls().play();
    ASSERT_TRUE(WaitForState(kPlayStatePlaying));
    EXPECT_NEAR(player_->currentMedia().get_duration(), c.duration, 0.5);
    ASSERT_TRUE(WaitFor([&] { return player_->controls().get_currentPosition() > 0.2; }));
  }
  // One line, once: what the player draws and sounds with.
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("Video output: ", 0), 0u) << lines_[0];
  EXPECT_NE(lines_[0].find(", hardware decoder: "), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find(", audio output: "), std::string::npos) << lines_[0];
}

TEST_F(MpvPreloadTest, AnEmptyUrlPreloadsNothing) {
  player_->Preload("");
  Show();
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(states_.empty());
  EXPECT_EQ(player_->get_playState(), kPlayStateUndefined);
}

}  // namespace
}  // namespace cv

int main(int argc, char** argv) {
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new cv::Clips);
  return RUN_ALL_TESTS();
}
