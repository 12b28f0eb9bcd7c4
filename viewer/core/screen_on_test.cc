// The choice among the ways of keeping the screen on, and when the chosen
// one holds and lets go, over fake ways whose answers the tests hold back
// to force each order of answer and play-state change.
#include "viewer/core/screen_on.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/recording_log.h"
#include "viewer/core/player.h"
#include "viewer/core/testing/fake_screen_on_way.h"

namespace cv {
namespace {

using Trace = std::vector<std::string>;

// The decision over four fake ways, in the viewer's order under short names;
// log lines land in the same trace as the ways' calls.
struct Rig {
  Rig() {
    std::vector<std::unique_ptr<ScreenOnWay>> ways;
    for (const char* name : {"saver", "gnome", "portal", "x"}) {
      auto way = std::make_unique<FakeScreenOnWay>(name, trace_);
      fakes_.push_back(way.get());
      ways.push_back(std::move(way));
    }
    hold_ = std::make_unique<ScreenOnHold>(log_, std::move(ways));
  }
  FakeScreenOnWay& way(int i) { return *fakes_[i]; }
  Trace Take() { return std::exchange(trace_, {}); }

  Trace trace_;
  TracingLog log_{trace_};
  std::vector<FakeScreenOnWay*> fakes_;
  std::unique_ptr<ScreenOnHold> hold_;
};

class ScreenOnHoldTest : public ::testing::Test, protected Rig {};

TEST(KeepsScreenOnTest, OnWhileTheTitleRunsOrOpensOffWhenPausedOrOver) {
  for (int state :
       {kPlayStatePlaying, kPlayStateScanForward, kPlayStateScanReverse, kPlayStateBuffering,
        kPlayStateWaiting, kPlayStateTransitioning, kPlayStateReconnecting})
    EXPECT_TRUE(KeepsScreenOn(state)) << state;
  for (int state : {kPlayStateUndefined, kPlayStateStopped, kPlayStatePaused, kPlayStateMediaEnded,
                    kPlayStateReady})
    EXPECT_FALSE(KeepsScreenOn(state)) << state;
}

// Which ways cannot hold decides which one does, and the one line that says so.
TEST(ScreenOnChoiceTest, TheFirstWayThatHoldsIsChosenAndLoggedOnceWithWhyNotTheOthers) {
  struct Case {
    std::vector<int> failing;
    Trace asked;       // the trace of the first hold
    std::string held;  // the way asked again at the next hold; "" for none
  };
  const std::vector<Case> cases = {
      {{}, {"saver hold", "log: Screen saver: held off through saver while playing"}, "saver"},
      {{0},
       {"saver hold", "gnome hold",
        "log: Screen saver: held off through gnome while playing; saver is missing"},
       "gnome"},
      {{0, 1},
       {"saver hold", "gnome hold", "portal hold",
        "log: Screen saver: held off through portal while playing; saver is missing; gnome is "
        "missing"},
       "portal"},
      {{0, 1, 2},
       {"saver hold", "gnome hold", "portal hold", "x hold",
        "log: Screen saver: held off through x while playing; saver is missing; gnome is missing; "
        "portal is missing"},
       "x"},
      {{0, 1, 2, 3},
       {"saver hold", "gnome hold", "portal hold", "x hold",
        "log: Screen saver: nothing holds it off, the screen may blank while playing; saver is "
        "missing; gnome is missing; portal is missing; x is missing"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.failing));
    Rig fresh;
    for (int i : c.failing) fresh.way(i).whyNot = fresh.way(i).Name() + " is missing";
    fresh.hold_->Follow(kPlayStatePlaying);
    EXPECT_EQ(fresh.Take(), c.asked);
    // Paused, playing again, ended: only the chosen way is asked again, and
    // nothing more is logged.
    fresh.hold_->Follow(kPlayStatePaused);
    fresh.hold_->Follow(kPlayStateBuffering);
    fresh.hold_.reset();
    if (c.held.empty()) {
      EXPECT_EQ(fresh.Take(), Trace{});
    } else {
      EXPECT_EQ(fresh.Take(),
                (Trace{c.held + " release", c.held + " hold", c.held + " release waited"}));
    }
  }
}

// Several ways may fail for one reason (no session bus): it is said once.
TEST_F(ScreenOnHoldTest, AReasonSharedBySeveralWaysIsSaidOnce) {
  for (int i : {0, 1, 2}) way(i).whyNot = "no session bus";
  way(3).whyNot = "no X display";
  hold_->Hold(true);
  EXPECT_EQ(Take().back(),
            "log: Screen saver: nothing holds it off, the screen may blank while playing; no "
            "session bus; no X display");
}

// The answer comes after playback paused: the hold is let go at once; after
// it paused and played again: it is kept, and asked for once.
TEST_F(ScreenOnHoldTest, AHoldAnsweredAfterAPauseIsLetGoAtOnceAndKeptWhenPlayingAgain) {
  way(0).answersAtOnce = false;
  hold_->Hold(true);
  hold_->Hold(false);
  EXPECT_TRUE(way(0).waiting());
  way(0).Answer();
  EXPECT_EQ(Take(), (Trace{"saver hold", "log: Screen saver: held off through saver while playing",
                           "saver release"}));

  hold_->Hold(true);
  hold_->Hold(false);
  hold_->Hold(true);
  hold_->Hold(true);
  way(0).Answer();
  EXPECT_EQ(Take(), Trace{"saver hold"});
  hold_->Hold(false);
  EXPECT_EQ(Take(), Trace{"saver release"});
}

// A way that cannot hold, found out after playback paused: the next is asked
// when playback runs again, not before.
TEST_F(ScreenOnHoldTest, TheNextWayIsAskedOnlyWhenTheScreenIsWantedOnAgain) {
  way(0).answersAtOnce = false;
  way(0).whyNot = "saver is missing";
  hold_->Hold(true);
  hold_->Hold(false);
  way(0).Answer();
  EXPECT_EQ(Take(), Trace{"saver hold"});
  hold_->Hold(true);
  EXPECT_EQ(Take(), (Trace{"gnome hold",
                           "log: Screen saver: held off through gnome while playing; saver is "
                           "missing"}));
}

// The end comes while the desktop has not answered yet: its answer is
// awaited and a granted hold let go before the process may end; a refusal
// then asks no other way.
TEST_F(ScreenOnHoldTest, TheEndAwaitsAnAnswerUnderWayAndLetsGoOfWhatItGrants) {
  way(0).answersAtOnce = false;
  hold_->Hold(true);
  hold_.reset();
  EXPECT_EQ(Take(), (Trace{"saver hold", "saver await",
                           "log: Screen saver: held off through saver while playing",
                           "saver release waited"}));

  Rig refused;
  refused.way(0).answersAtOnce = false;
  refused.way(0).whyNot = "saver is missing";
  refused.hold_->Hold(true);
  refused.hold_.reset();
  EXPECT_EQ(refused.Take(), (Trace{"saver hold", "saver await"}));
}

// The chosen way stops working (its service went): the next one takes over,
// and the new choice is logged with the reason.
TEST_F(ScreenOnHoldTest, WhenTheChosenWayStopsHoldingTheNextTakesOver) {
  hold_->Hold(true);
  hold_->Hold(false);
  Take();
  way(0).whyNot = "saver went away";
  hold_->Hold(true);
  EXPECT_EQ(Take(), (Trace{"saver hold", "gnome hold",
                           "log: Screen saver: held off through gnome while playing; saver went "
                           "away"}));
}

}  // namespace
}  // namespace cv
