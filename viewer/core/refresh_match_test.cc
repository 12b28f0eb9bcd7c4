// The refresh matched to each title, over fake modes and a settle timer that
// runs only when the test says: the order rate known -> switch -> settle ->
// play, and the desktop's mode back at every way out.
#include "viewer/core/refresh_match.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_display_modes.h"
#include "platform/testing/recording_log.h"
#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

constexpr WinRect kTv{0, 0, 1920, 1080};

class HeldSettle final : public SettleTimer {
 public:
  void Start(int milliseconds, std::function<void()> then) override {
    started.push_back(milliseconds);
    pending = std::move(then);
  }
  void Cancel() override { pending = nullptr; }
  // The display has settled: the pending step runs.
  void Elapse() {
    ASSERT_TRUE(pending) << "nothing waits for the display";
    auto step = std::move(pending);
    pending = nullptr;
    step();
  }
  std::vector<int> started;
  std::function<void()> pending;
};

struct Rig {
  explicit Rig(ViewerSettings settings, bool randr = true)
      : match(settings, randr ? modes : noRandr, settle, log) {
    modes.AddCrtc(7, kTv, 60,
                  {FakeMode1080(60, 60), FakeMode1080(5994, 60000.0 / 1001), FakeMode1080(50, 50),
                   FakeMode1080(24, 24), FakeMode1080(2397, 24000.0 / 1001)});
    modes.AddCrtc(8, {1920, 0, 3840, 1080}, 60, {FakeMode1080(60, 60), FakeMode1080(24, 24)});
    match.SetMonitor(kTv);
    player.SetFrameRateHandler([this](double fps, std::function<void()> play) {
      match.OnFrameRate(fps, std::move(play));
    });
  }
  FakeDisplayModes modes;
  FakeDisplayModes noRandr;  // no CRTC to find
  HeldSettle settle;
  RecordingLog log;
  FakePlayer player;
  RefreshMatch match;
};

const ViewerSettings kMatch{true, 3000};

TEST(RefreshMatch, OffLeavesTheModeAndPlaysAtOnce) {
  Rig rig(ViewerSettings{});
  rig.player.KnowFrameRate(24);
  EXPECT_EQ(rig.player.released, 1);
  EXPECT_TRUE(rig.modes.Switches().empty());
  EXPECT_TRUE(rig.log.Lines().empty());
  rig.match.Restore();
  EXPECT_TRUE(rig.modes.Switches().empty());
}

TEST(RefreshMatch, TheTitleWaitsForTheSwitchAndTheDelay) {
  Rig rig(kMatch);
  rig.player.KnowFrameRate(24000.0 / 1001);
  EXPECT_EQ(rig.modes.Shown(7), 2397u);
  EXPECT_EQ(rig.modes.Marks(), (std::vector<ModeMark>{{7, 60}}));
  EXPECT_EQ(rig.player.released, 0) << "no frame before the display has settled";
  EXPECT_EQ(rig.settle.started, std::vector<int>{3000});
  rig.settle.Elapse();
  EXPECT_EQ(rig.player.released, 1);
  EXPECT_EQ(rig.log.Lines(), std::vector<std::string>{
                                 "Display refresh: 23.976 fps shown at 1920x1080 23.976 Hz, after "
                                 "3000 ms to settle"});
  EXPECT_EQ(rig.modes.Shown(8), 60u) << "the other monitor keeps its mode";

  // The next title: 25 fps at 50 Hz; the mark still holds the desktop's.
  rig.player.KnowFrameRate(25);
  EXPECT_EQ(rig.modes.Shown(7), 50u);
  EXPECT_EQ(rig.modes.Marks(), (std::vector<ModeMark>{{7, 60}}));
  rig.settle.Elapse();
  EXPECT_EQ(rig.player.released, 2);

  rig.match.Restore();
  EXPECT_EQ(rig.modes.Shown(7), 60u);
  EXPECT_TRUE(rig.modes.Marks().empty());
  EXPECT_EQ(rig.player.released, 2);
}

TEST(RefreshMatch, NoDelayPlaysRightAfterTheSwitch) {
  Rig rig({true, 0});
  rig.player.KnowFrameRate(50);
  EXPECT_EQ(rig.modes.Shown(7), 50u);
  EXPECT_EQ(rig.player.released, 1);
  EXPECT_TRUE(rig.settle.started.empty());
}

// A way out while the title waits: the mode comes back, the title is let go
// once, and the settle step that was due never runs.
TEST(RefreshMatch, RestoreWhileTheTitleWaits) {
  Rig rig(kMatch);
  rig.player.KnowFrameRate(24);
  ASSERT_TRUE(rig.match.waiting());
  rig.match.Restore();
  EXPECT_EQ(rig.modes.Shown(7), 60u);
  EXPECT_TRUE(rig.modes.Marks().empty());
  EXPECT_EQ(rig.player.released, 1);
  EXPECT_FALSE(rig.settle.pending);
  rig.match.Restore();
  EXPECT_EQ(rig.player.released, 1);
}

// The next title's rate before the display settled for the last one: the
// last is let go first, so each title is released once.
TEST(RefreshMatch, ANewTitleWhileTheLastWaits) {
  Rig rig(kMatch);
  rig.player.KnowFrameRate(24);
  rig.player.KnowFrameRate(60);
  EXPECT_EQ(rig.player.released, 1);
  EXPECT_EQ(rig.modes.Shown(7), 60u);
  EXPECT_TRUE(rig.modes.Marks().empty()) << "back at the desktop's mode: nothing to keep";
}

TEST(RefreshMatch, NoSwitchCostsOneLineAndPlaysAtOnce) {
  struct Case {
    double fps;
    bool randr;
    WinRect monitor;
    std::string line;
  } cases[] = {
      {17.5, true, kTv, "Display refresh: no 1920x1080 mode fits 17.500 fps; the mode stays"},
      {0, true, kTv, "Display refresh: the title does not tell its frame rate; the mode stays"},
      {24, false, kTv, "Display refresh: this display's mode cannot be switched; it stays"},
      {24,
       true,
       {0, 0, 800, 600},
       "Display refresh: this display's mode cannot be switched; it stays"},
  };
  for (const Case& c : cases) {
    Rig rig(kMatch, c.randr);
    rig.match.SetMonitor(c.monitor);
    rig.player.KnowFrameRate(c.fps);
    EXPECT_EQ(rig.player.released, 1) << c.line;
    EXPECT_TRUE(rig.modes.Switches().empty()) << c.line;
    EXPECT_EQ(rig.log.Lines(), std::vector<std::string>{c.line});
  }
  // A title already at its rate: no switch, no line.
  Rig rig(kMatch);
  rig.player.KnowFrameRate(60);
  EXPECT_TRUE(rig.modes.Switches().empty());
  EXPECT_TRUE(rig.log.Lines().empty());
}

TEST(RefreshMatch, ARefusedSwitchPlaysAtTheDesktopMode) {
  Rig rig(kMatch);
  rig.modes.RefuseSwitches(true);
  rig.player.KnowFrameRate(24);
  EXPECT_EQ(rig.player.released, 1);
  EXPECT_TRUE(rig.modes.Marks().empty());
  EXPECT_EQ(rig.log.Lines(), std::vector<std::string>{"Display refresh: the display refused "
                                                      "1920x1080 at 24.000 Hz; the mode stays"});
}

TEST(RefreshMatch, AfterASwitchATitleWithoutAFitGetsTheDesktopMode) {
  Rig rig({true, 0});
  rig.player.KnowFrameRate(24);
  rig.player.KnowFrameRate(17.5);
  EXPECT_EQ(rig.modes.Shown(7), 60u);
  EXPECT_TRUE(rig.modes.Marks().empty());
  EXPECT_EQ(rig.player.released, 2);
}

// The viewer's ways out put the desktop's mode back: STOP_KEY, the lost
// heartbeat, a title that could not be opened.
TEST(RefreshMatch, TheViewerRestoresAtEveryWayOut) {
  enum class Way { kStop, kHeartbeat, kSignal, kFailedOpen };
  for (Way way : {Way::kStop, Way::kHeartbeat, Way::kSignal, Way::kFailedOpen}) {
    ViewerHarness h;
    FakeDisplayModes modes;
    modes.AddCrtc(7, kTv, 60, {FakeMode1080(60, 60), FakeMode1080(24, 24)});
    HeldSettle settle;
    RefreshMatch match(kMatch, modes, settle, h.tracingLog);
    h.core.SetRefreshMatch(&match);
    h.core.InitDialog();
    h.player.KnowFrameRate(24);
    settle.Elapse();
    ASSERT_EQ(modes.Shown(7), 24u);
    switch (way) {
      case Way::kStop:
        h.Post(89);              // STOP_KEY
        h.core.DestroyWindow();  // as the dialog goes
        break;
      case Way::kHeartbeat:
        for (int tick = 0; tick < 12 && !h.view.ended; ++tick) h.Tick(false);
        ASSERT_TRUE(h.view.ended);
        h.core.DestroyWindow();
        break;
      case Way::kSignal:
        h.core.OnTerminationSignal(15);
        h.core.DestroyWindow();
        break;
      case Way::kFailedOpen:
        h.player.playState = kPlayStateReady;
        h.core.OnPlayStateChange(kPlayStateReady);
        EXPECT_FALSE(h.view.ended) << "the viewer waits for the next key";
        break;
    }
    EXPECT_EQ(modes.Shown(7), 60u) << static_cast<int>(way);
    EXPECT_TRUE(modes.Marks().empty()) << static_cast<int>(way);
  }
}

}  // namespace
}  // namespace cv
