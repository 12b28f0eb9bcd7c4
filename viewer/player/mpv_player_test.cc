// CWMPPlayer4 against real clips that ffmpeg makes for the run, inside a
// private X session (run_in_xsession.sh).
#include "viewer/player/mpv_player.h"
#include "viewer/player/testing/mpv_player_fixture.h"
#include "viewer/player/testing/mpv_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

TEST_F(MpvPlayerTest, NothingLoadedAnswersZeroAndEmpty) {
  PlayerControls& controls = player_->controls();
  controls.play();
  controls.pause();
  controls.stop();
  controls.fastForward();
  controls.fastReverse();
  controls.put_currentPosition(12);
  player_->close();
  RunFor(100);
  EXPECT_TRUE(states_.empty());
  EXPECT_EQ(player_->get_playState(), kPlayStateUndefined);
  EXPECT_EQ(player_->get_status(), "");
  EXPECT_EQ(controls.get_currentPosition(), 0);
  EXPECT_EQ(controls.get_currentPositionString(), "");
  EXPECT_EQ(player_->currentMedia().get_duration(), 0);
  EXPECT_EQ(player_->currentMedia().get_durationString(), "");
  EXPECT_EQ(player_->network().get_downloadProgress(), 0);
  EXPECT_EQ(player_->settings().get_volume(), 50);
}

TEST_F(MpvPlayerTest, VolumeIsKeptWithin0To100) {
  PlayerSettings& settings = player_->settings();
  const std::pair<int, int> cases[] = {{80, 80}, {150, 100}, {100, 100}, {-5, 0}, {0, 0}, {55, 55}};
  for (auto [put, got] : cases) {
    settings.put_volume(put);
    EXPECT_EQ(settings.get_volume(), got) << put;
  }
}

TEST_F(MpvPlayerTest, PlayPauseSeekStopAndClose) {
  // Black until something plays (once the window is up on the screen).
  EXPECT_TRUE(WaitUntil([&] { return ColoursShown(player_) == 1; }, 10s, HandleQtEvents));
  OpenAndPlay(ClipPath("ten.mkv"));
  EXPECT_TRUE(WaitUntil([&] { return ColoursShown(player_) > 20; }, 10s,
                        HandleQtEvents));  // the test picture
  EXPECT_EQ(player_->get_status(), "Playing");
  EXPECT_NEAR(player_->currentMedia().get_duration(), 10.0, 0.1);
  EXPECT_EQ(player_->currentMedia().get_durationString(), "00:10");
  EXPECT_EQ(player_->network().get_downloadProgress(), 100);

  player_->controls().pause();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStatePaused});
  EXPECT_EQ(player_->get_status(), "Paused");
  // mpv reports the frame it was showing as the pause took effect; from then
  // on the position stands (a frame is 40 ms: two looks 100 ms apart agree).
  double paused = Position();
  EXPECT_TRUE(WaitUntil(
      [&] {
        RunFor(100);
        const double now = Position();
        const bool stood = now == paused;
        paused = now;
        return stood;
      },
      10s, HandleQtEvents))
      << "the position never stood still after the pause: " << paused;
  RunFor(300);
  EXPECT_DOUBLE_EQ(Position(), paused);

  player_->controls().play();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStatePlaying});
  EXPECT_TRUE(WaitUntil([&] { return Position() > paused + 0.2; }, 10s, HandleQtEvents));

  // Absolute seeks; a negative target means the start, not the end.
  const std::pair<double, double> seeks[] = {{4.0, 4.0}, {-3.0, 0.0}, {7.5, 7.5}, {0.0, 0.0}};
  for (auto [target, expected] : seeks) {
    player_->controls().put_currentPosition(target);
    EXPECT_TRUE(
        WaitUntil([&] { return std::abs(Position() - expected) < 0.5; }, 10s, HandleQtEvents))
        << target << " went to " << Position();
  }
  EXPECT_TRUE(states_.empty());                 // seeking is no state of its own
  player_->controls().put_currentPosition(65);  // beyond the end of 10 s
  EXPECT_TRUE(WaitForState(kPlayStateMediaEnded));
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStateMediaEnded});
  EXPECT_GE(Position(), 9.0);
  EXPECT_EQ(player_->get_status(), "Media ended");

  // Play at the end starts over.
  player_->controls().play();
  EXPECT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_LT(Position(), 2.0);
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStatePlaying});

  player_->controls().put_currentPosition(3);
  EXPECT_TRUE(WaitUntil([&] { return Position() >= 3; }, 10s, HandleQtEvents));
  player_->controls().stop();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStateStopped});
  EXPECT_EQ(player_->get_status(), "Stopped");
  // Parked at the first frame (0.023 s in with this clip's audio priming).
  EXPECT_TRUE(WaitUntil([&] { return Position() < 0.1; }, 10s, HandleQtEvents));
  RunFor(300);
  EXPECT_LT(Position(), 0.1);
  EXPECT_EQ(player_->controls().get_currentPositionString(), "00:00");
  EXPECT_TRUE(states_.empty());

  player_->controls().play();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStatePlaying});
  EXPECT_TRUE(WaitUntil([&] { return Position() > 0.2; }, 10s, HandleQtEvents));

  player_->close();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStateUndefined});
  RunFor(200);
  EXPECT_TRUE(states_.empty());
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(player_->currentMedia().get_durationString(), "");
}

TEST_F(MpvPlayerTest, TheEndOfTheMediaIsHeld) {
  OpenAndPlay(ClipPath("two.mkv"));
  ASSERT_TRUE(WaitForState(kPlayStateMediaEnded));
  EXPECT_EQ(statuses_, std::vector<std::string>{"Media ended"});
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStateMediaEnded});
  RunFor(300);
  EXPECT_TRUE(states_.empty());
  EXPECT_GE(Position(), 1.5);
  EXPECT_NEAR(player_->currentMedia().get_duration(), 2.0, 0.1);
}

TEST_F(MpvPlayerTest, ReopeningAfterStop) {
  OpenAndPlay(ClipPath("ten.mkv"));
  player_->controls().stop();
  player_->put_URL(ClipPath("two.mkv"));
  player_->controls().play();
  ASSERT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_EQ(TakeStates(),
            (std::vector<int>{kPlayStateStopped, kPlayStateTransitioning, kPlayStatePlaying}));
  EXPECT_NEAR(player_->currentMedia().get_duration(), 2.0, 0.1);

  // Two URLs at once: mpv drops the first unopened; the second plays.
  player_->put_URL(ClipPath("ten.mkv"));
  player_->put_URL(ClipPath("two.mkv"));
  player_->controls().play();
  ASSERT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_EQ(TakeStates(), (std::vector<int>{kPlayStateTransitioning, kPlayStatePlaying}));
  EXPECT_NEAR(player_->currentMedia().get_duration(), 2.0, 0.1);
}

// mpv draws in a window of its own inside the player's, which it unmaps and
// destroys as it ends, past its own X error handling: were the player's
// window gone by then, Xlib's default handler would end the program with 1
// (this test program too). "stop" has mpv take its output down on a thread
// of its own, and the window goes at once, as when the viewer's dialog ends
// (QDialog::done). So mpv ends as that window goes; the player is inert
// from then on.
TEST_F(MpvPlayerTest, MpvEndsAsThePlayersWindowGoes) {
  OpenAndPlay(ClipPath("ten.mkv"));
  player_->close();
  window_->windowHandle()->destroy();
  RunFor(300);  // the X server has had Qt's requests
  EXPECT_THROW(player_->put_URL(ClipPath("two.mkv")), PlayerError);
}

TEST_F(MpvPlayerTest, MediaThatCannotBeOpened) {
  const std::string urls[] = {ClipPath("missing.mkv"), ClipPath("notes.mkv"),
                              "http://127.0.0.1:9/nothing.mkv"};
  for (const std::string& url : urls) {
    player_->put_URL(url);
    player_->controls().play();
    ASSERT_TRUE(WaitForState(kPlayStateReady)) << url;
    EXPECT_EQ(TakeStates(), (std::vector<int>{kPlayStateTransitioning, kPlayStateReady})) << url;
    EXPECT_EQ(player_->get_status().rfind("Cannot open media (", 0), 0u) << player_->get_status();
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(player_->currentMedia().get_duration(), 0);
    // Transport calls on nothing do nothing.
    player_->controls().pause();
    player_->controls().put_currentPosition(3);
    EXPECT_EQ(player_->get_playState(), kPlayStateReady);
  }
}

// What mpv refuses comes back as PlayerError with mpv's own words.
TEST(MpvClientTest, RefusalsCarryMpvsErrorText) {
  MpvClient mpv;
  mpv.SetOption("vo", "null");
  mpv.SetOption("ao", "null");
  mpv.Initialize();
  struct Refusal {
    std::function<void()> call;
    int error;
  };
  const auto seek = [&] { mpv.Command({"seek", "5", "absolute"}); };
  const Refusal refusals[] = {
      {[&] { mpv.Command({"no-such-command"}); }, MPV_ERROR_INVALID_PARAMETER},
      {seek, MPV_ERROR_COMMAND},  // nothing loaded
      {[&] { mpv.SetDouble("time-pos", 5); }, MPV_ERROR_PROPERTY_UNAVAILABLE},
      {[&] { mpv.SetDouble("volume", -5); }, MPV_ERROR_PROPERTY_FORMAT},  // below its range
  };
  for (const Refusal& refusal : refusals) {
    try {
      refusal.call();
      ADD_FAILURE() << "accepted; expected " << mpv_error_string(refusal.error);
    } catch (const PlayerError& error) {
      EXPECT_NE(std::string(error.what()).find(mpv_error_string(refusal.error)), std::string::npos)
          << error.what();
    }
  }
  EXPECT_THROW(mpv.SetOption("no-such-option", "1"), PlayerError);
  // A read of what is not there answers the fallback.
  EXPECT_EQ(mpv.GetDouble("time-pos", -1), -1);
}

// A forward scan runs mpv at five times, a backward one at speed 1 (it
// steps by seeks); the end of either is speed 1 again.
TEST(MpvScanTest, ForwardRunsMpvAtFiveTimes) {
  MpvClient mpv;
  mpv.SetOption("vo", "null");
  mpv.SetOption("ao", "null");
  mpv.Initialize();
  MpvScan scan(mpv, {}, {});
  scan.StartForward();
  EXPECT_EQ(mpv.GetDouble("speed"), 5.0);
  scan.End();
  EXPECT_EQ(mpv.GetDouble("speed"), 1.0);
  scan.StartForward();
  scan.StartBackward(8);
  EXPECT_EQ(mpv.GetDouble("speed"), 1.0);
  scan.End();
}

// A handler that fails ends that event only: the call that raised it goes
// on, and so does the player.
TEST_F(MpvPlayerTest, AFailingHandlerStopsNothing) {
  player_->SetPlayStateChangeHandler([this](int state) {
    states_.push_back(state);
    throw PlayerError("handler failed");
  });
  player_->put_URL(ClipPath("ten.mkv"));
  player_->controls().play();
  EXPECT_TRUE(WaitForState(kPlayStatePlaying));
  player_->controls().pause();
  EXPECT_EQ(TakeStates(),
            (std::vector<int>{kPlayStateTransitioning, kPlayStatePlaying, kPlayStatePaused}));
  // Each failure is one line of the log.
  EXPECT_EQ(Failures(),
            std::vector<std::string>(3, "Player event failed in PlayStateChange: handler failed"));
  log_.Take();
}

TEST_F(MpvPlayerTest, ScansAtFiveTimesAndLeavesOnPlayOrPause) {
  OpenAndPlay(ClipPath("ten.mkv"));
  double from = Position();
  player_->controls().fastForward();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStateScanForward});
  EXPECT_EQ(player_->get_status(), "Fast forward");
  // The speed itself is MpvScanTest's; here the position moves on.
  ASSERT_TRUE(WaitUntil([&] { return Position() - from >= 2.5; }, 10s, HandleQtEvents));
  player_->controls().play();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStatePlaying});

  player_->controls().put_currentPosition(8);
  ASSERT_TRUE(WaitUntil([&] { return Position() >= 8; }, 10s, HandleQtEvents));
  player_->controls().fastReverse();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStateScanReverse});
  EXPECT_TRUE(WaitUntil([&] { return Position() < 6; }, 10s, HandleQtEvents)) << Position();
  player_->controls().pause();
  EXPECT_EQ(TakeStates(), std::vector<int>{kPlayStatePaused});
  double paused = Position();
  RunFor(500);
  EXPECT_NEAR(Position(), paused, 0.05);  // no steps after the scan

  // A backward scan that reaches the start plays from there.
  player_->controls().put_currentPosition(1.5);
  player_->controls().fastReverse();
  EXPECT_TRUE(WaitForState(kPlayStatePlaying));
  EXPECT_EQ(TakeStates(), (std::vector<int>{kPlayStateScanReverse, kPlayStatePlaying}));
  EXPECT_TRUE(WaitUntil([&] { return Position() > 0.2; }, 10s, HandleQtEvents));

  // Forward into the end: the scan ends with the media.
  player_->controls().put_currentPosition(8);
  player_->controls().fastForward();
  EXPECT_TRUE(WaitForState(kPlayStateMediaEnded));
  EXPECT_EQ(TakeStates(), (std::vector<int>{kPlayStateScanForward, kPlayStateMediaEnded}));
}

// mpv's video window sits over the widget; pointer and keys must still
// reach the widgets below it (the window's context menu, Escape and Enter).
TEST_F(MpvPlayerTest, ClicksAndKeysOnTheVideoReachTheWindow) {
  struct Counter : QObject {
    int menus = 0, keys = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ContextMenu) ++menus;
      if (event->type() == QEvent::KeyPress) ++keys;
      return false;
    }
  } counter;
  window_->installEventFilter(&counter);
  window_->activateWindow();
  OpenAndPlay(ClipPath("ten.mkv"));
  ASSERT_TRUE(WaitUntil([&] { return ColoursShown(player_) > 20; }, 10s, HandleQtEvents));
  QPoint middle = player_->mapToGlobal(QPoint(160, 120));
  ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(middle.x()),
                                          QString::number(middle.y()), "click", "3"}),
            0);
  EXPECT_TRUE(WaitUntil([&] { return counter.menus > 0; }, 10s, HandleQtEvents));
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return counter.keys > 0; }, 10s, HandleQtEvents));
  window_->removeEventFilter(&counter);
}

}  // namespace
}  // namespace cv

int main(int argc, char** argv) { return cv::RunPlayerTests(argc, argv); }
