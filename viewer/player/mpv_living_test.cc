// What a viewer in a living room needs of the player, against real clips
// that ffmpeg makes for the run, inside a private X session: the user's
// mpv.conf, mpv's reasons in the log and the status, interlaced video
// deinterlaced (combing measured on the screen) and progressive video left
// alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/mem_env.h"
#include "viewer/player/mpv_player.h"
#include "viewer/player/testing/qt_event_wait.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

constexpr int kWidth = 720, kHeight = 576;  // the clips' size: shown 1:1
QTemporaryDir* gDir = nullptr;

std::string PathOf(const QString& name) { return gDir->filePath(name).toStdString(); }

// A test picture scrolling sideways fast (about 14 pixels a field), so that
// the two fields of an interlaced frame differ at every vertical edge.
bool MakeClip(const QString& name, bool interlaced) {
  QStringList args = {"-nostdin",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      QString("testsrc2=size=%1x%2:rate=%3,scroll=horizontal=0.02,format=yuv420p")
                          .arg(kWidth)
                          .arg(kHeight)
                          .arg(interlaced ? 50 : 25),
                      "-t",
                      "4"};
  if (interlaced) {
    // Two 50p pictures woven into one 25i frame, coded and flagged as
    // interlaced MPEG-2 in a transport stream, as broadcast TV records.
    args << "-vf"
         << "tinterlace=mode=interleave_top,setfield=tff"
         << "-c:v"
         << "mpeg2video"
         << "-flags"
         << "+ilme+ildct"
         << "-top"
         << "1"
         << "-b:v"
         << "8M"
         << "-f"
         << "mpegts";
  } else {
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-g"
         << "25";
  }
  args << gDir->filePath(name);
  return QProcess::execute("ffmpeg", args) == 0;
}

class ClipEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gDir = new QTemporaryDir();
    ASSERT_TRUE(gDir->isValid());
    ASSERT_TRUE(MakeClip("interlaced.ts", true));
    ASSERT_TRUE(MakeClip("progressive.mkv", false));
    QFile text(gDir->filePath("notes.ts"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not the frames you are looking for\n");
  }
  void TearDown() override { delete gDir; }
};

// Combing: how much more adjacent lines differ than lines two apart (one
// field). About 1 or below for a progressive or deinterlaced picture, well
// above for woven fields of a moving picture.
double Combing(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  double adjacent = 0, fieldwise = 0;
  for (int y = 0; y + 2 < grey.height(); ++y) {
    const uchar* a = grey.constScanLine(y);
    const uchar* b = grey.constScanLine(y + 1);
    const uchar* c = grey.constScanLine(y + 2);
    for (int x = 0; x < grey.width(); ++x) {
      adjacent += std::abs(a[x] - b[x]);
      fieldwise += std::abs(a[x] - c[x]);
    }
  }
  const double pixels = double(grey.width()) * (grey.height() - 2);
  return (adjacent / pixels) / (fieldwise / pixels + 1);
}

class MpvLivingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    window_.reset();
    unsetenv("XDG_CONFIG_HOME");
  }
  // The player, set up with this mpv.conf ("" for none).
  void StartPlayer(const std::string& config) {
    const QString home = gDir->filePath(QString("config-%1").arg(++players_));
    if (!config.empty()) {
      ASSERT_TRUE(QDir().mkpath(home + "/cinevo"));
      QFile file(home + "/cinevo/mpv.conf");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(config.c_str());
    }
    setenv("XDG_CONFIG_HOME", home.toUtf8().constData(), 1);
    configPath_ = home.toStdString() + "/cinevo/mpv.conf";
    window_ = std::make_unique<QWidget>();
    window_->resize(kWidth, kHeight);
    player_ = new CWMPPlayer4(window_.get(), log_);
    player_->setGeometry(0, 0, kWidth, kHeight);
    window_->show();
    player_->SetPlayStateChangeHandler([this](int state) { states_.push_back(state); });
  }
  bool WaitForState(int state) {
    return WaitUntil([&] { return !states_.empty() && states_.back() == state; }, 10s,
                     HandleQtEvents);
  }
  bool Logged(const std::string& line) const {
    const std::vector<std::string> lines = log_.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool LoggedMatching(const QString& pattern) const {
    const QRegularExpression expression(pattern);
    const std::vector<std::string> lines = log_.Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return expression.match(QString::fromStdString(line)).hasMatch();
    });
  }
  // Plays the clip, pauses in its middle, and measures the picture on the
  // screen.
  double CombingOnScreen(const char* clip) {
    player_->put_URL(PathOf(clip));
    player_->controls().play();
    EXPECT_TRUE(WaitForState(kPlayStatePlaying)) << clip;
    WaitUntil([&] { return player_->controls().get_currentPosition() > 1.5; }, 10s, HandleQtEvents);
    player_->controls().pause();
    // The paused frame is on the screen once two looks in a row agree.
    const QPoint at = player_->mapToGlobal(QPoint(0, 0));
    auto grab = [&] {
      return player_->screen()->grabWindow(0, at.x(), at.y(), kWidth, kHeight).toImage();
    };
    QImage shot = grab();
    EXPECT_TRUE(WaitUntil(
        [&] {
          QImage next = grab();
          const bool settled = next == shot;
          shot = std::move(next);
          return settled;
        },
        10s, HandleQtEvents))
        << clip << ": the picture never settled";
    return Combing(shot);
  }

  RecordingLog log_;  // outlives the player
  std::unique_ptr<QWidget> window_;
  CWMPPlayer4* player_ = nullptr;
  std::vector<int> states_;
  std::string configPath_;
  static inline int players_ = 0;  // a fresh folder per player
};

TEST_F(MpvLivingTest, TheConfigFileSetsTheStartVolumeButNotTheViewersOwnOptions) {
  StartPlayer("# living room\nvolume=80\nosd-level=3\nkeep-open=no\n");
  EXPECT_EQ(player_->settings().get_volume(), 80);
  EXPECT_TRUE(Logged("Config " + configPath_ +
                     " line 3: \"osd-level\" is set by the viewer itself; ignored"));
  EXPECT_TRUE(Logged("Config " + configPath_ +
                     " line 4: \"keep-open\" is set by the viewer itself; ignored"));
  // keep-open stayed the viewer's: the end of the title is a state.
  player_->put_URL(PathOf("progressive.mkv"));
  player_->controls().play();
  ASSERT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_EQ(player_->settings().get_volume(), 80);
  player_->controls().put_currentPosition(3.5);
  EXPECT_TRUE(WaitForState(kPlayStateMediaEnded));
}

TEST_F(MpvLivingTest, WithoutAConfigFileTheVolumeStartsAt50) {
  StartPlayer("");
  EXPECT_EQ(player_->settings().get_volume(), 50);
  EXPECT_FALSE(LoggedMatching("^Config "));
}

TEST_F(MpvLivingTest, AnUnplayableTitleSaysWhyInTheStatusAndTheLog) {
  StartPlayer("");
  const struct {
    std::string url, reason, logged;
  } cases[] = {
      {PathOf("notes.ts"), "Failed to recognize file format.",
       "mpv: error [cplayer] Failed to recognize file format."},
      {PathOf("missing.ts"),
       "Cannot open file '" + PathOf("missing.ts") + "': No such file or directory",
       "mpv: error [file] Cannot open file '" + PathOf("missing.ts") +
           "': No such file or directory"},
  };
  for (const auto& c : cases) {
    states_.clear();
    player_->put_URL(c.url);
    player_->controls().play();
    ASSERT_TRUE(WaitForState(kPlayStateReady)) << c.url;
    EXPECT_EQ(player_->get_status(), "Cannot open media (" + c.reason + ")");
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
  // A title that opens clears the reason of the one before.
  player_->put_URL(PathOf("progressive.mkv"));
  player_->controls().play();
  ASSERT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_EQ(player_->get_status(), "Playing");
}

TEST_F(MpvLivingTest, ATitleThatStartsIsSummedUpInOneLine) {
  StartPlayer("");
  player_->put_URL(PathOf("progressive.mkv"));
  player_->controls().play();
  ASSERT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return LoggedMatching("^Video output: .*, video h264 720x576 decoded by \\S+, audio none$");
      },
      10s, HandleQtEvents))
      << (log_.Lines().empty() ? "" : log_.Lines().back());
}

TEST_F(MpvLivingTest, InterlacedFramesAreDeinterlacedProgressiveOnesLeftAlone) {
  StartPlayer("deinterlace=no\n");
  const double woven = CombingOnScreen("interlaced.ts");
  EXPECT_FALSE(Logged("Deinterlacing: the video's frames are interlaced"));
  window_.reset();
  StartPlayer("");
  const double deinterlaced = CombingOnScreen("interlaced.ts");
  EXPECT_TRUE(Logged("Deinterlacing: the video's frames are interlaced"));
  std::printf("combing of the interlaced clip on the screen: %.2f as woven, %.2f deinterlaced\n",
              woven, deinterlaced);
  EXPECT_GT(woven, 1.5);
  EXPECT_LT(deinterlaced, 1.0);
  // The next title, progressive, plays without the deinterlacer.
  log_.Take();
  states_.clear();
  const double progressive = CombingOnScreen("progressive.mkv");
  EXPECT_FALSE(Logged("Deinterlacing: the video's frames are interlaced"));
  std::printf("combing of the progressive clip: %.2f\n", progressive);
  EXPECT_LT(progressive, 1.0);
}

}  // namespace
}  // namespace cv

int main(int argc, char** argv) {
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new cv::ClipEnvironment);
  return RUN_ALL_TESTS();
}
