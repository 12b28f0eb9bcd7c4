// The fixture of the player's tests: a CWMPPlayer4 in a shown window, the
// play states it raised with the status read in the handler, and its log.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/mem_env.h"
#include "viewer/player/mpv_player.h"
#include "viewer/player/testing/mpv_test_support.h"

namespace cv {

class MpvPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(320, 240);
    player_ = new CWMPPlayer4(window_.get(), log_);
    player_->setGeometry(0, 0, 320, 240);
    window_->show();
    player_->SetPlayStateChangeHandler([this](int state) {
      states_.push_back(state);
      statuses_.push_back(player_->get_status());
    });
  }
  void TearDown() override {
    window_.reset();
    EXPECT_EQ(Failures(), std::vector<std::string>{}) << "failures logged on the way";
  }

  // The player's own failure lines among everything it logs (mpv's messages,
  // the screen saver's and the output's lines are not failures of the player).
  std::vector<std::string> Failures() const {
    std::vector<std::string> failures;
    for (const std::string& line : log_.Lines())
      if (line.rfind("Player event failed", 0) == 0) failures.push_back(line);
    return failures;
  }

  bool WaitForState(int state, int ms = 10000) {
    return cv::testing::WaitUntil([&] { return !states_.empty() && states_.back() == state; },
                                  std::chrono::milliseconds(ms), HandleQtEvents);
  }
  // Lets the player run on for a while, events included.
  void RunFor(int ms) {
    cv::testing::WaitUntil([] { return false; }, std::chrono::milliseconds(ms), HandleQtEvents);
  }
  std::vector<int> TakeStates() {
    std::vector<int> taken;
    taken.swap(states_);
    statuses_.clear();
    return taken;
  }
  void OpenAndPlay(const std::string& url) {
    player_->put_URL(url);
    player_->controls().play();
    ASSERT_TRUE(WaitForState(kPlayStatePlaying)) << url;
    // The status read inside the handler already tells the new state.
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Opening media", "Playing"}));
    ASSERT_EQ(TakeStates(), (std::vector<int>{kPlayStateTransitioning, kPlayStatePlaying}));
  }
  double Position() { return player_->controls().get_currentPosition(); }

  RecordingLog log_;  // outlives the player
  std::unique_ptr<QWidget> window_;
  CWMPPlayer4* player_ = nullptr;
  std::vector<int> states_;
  std::vector<std::string> statuses_;
};

}  // namespace cv
