// CWMPPlayer4's early start (Preload before the window is up, put_URL
// taking the load over) and its one line on the video output, against real
// clips, inside a private X session (run_in_xsession.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/mpv_player.h"
#include "viewer/mpv_test_support.h"

namespace cv {
namespace {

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
    SCOPED_TRACE(std::string(c.preload) + " then " + c.url +
                 (c.eventsBetween ? ", events between" : ""));
    player_->close();
    states_.clear();
    player_->Preload(ClipPath(c.preload));
    if (c.eventsBetween) {
      // Loaded and held at its first picture: no playing before put_URL.
      ASSERT_TRUE(WaitFor([&] { return player_->currentMedia().get_duration() > 0; }));
      WaitFor([] { return false; }, 300);
      EXPECT_LT(player_->controls().get_currentPosition(), 0.1);  // the first frame's time
    }
    player_->put_URL(ClipPath(c.url));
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

int main(int argc, char** argv) { return cv::RunPlayerTests(argc, argv); }
