#include "bridge/taskbar_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake_window_system.h"

namespace cv {
namespace {

// One step of a script: a launch (activatePlayer), or `cycles` keep-alive
// cycles with the viewer's heartbeat zero, ticking, or stuck where it is.
enum class Step { kLaunch, kZero, kTicking, kStuck };
struct Action {
  Step step;
  int cycles = 0;
};

struct Case {
  const char* name;
  std::vector<Action> script;
  std::vector<int> restoresAt;  // 1-based numbers of the cycles that restore
};

class GuardDriver {
 public:
  explicit GuardDriver(bool panelVisible = true, bool startVisible = true) {
    FakeWindow panel;
    panel.className = panel.title = "tint2";
    panel.visible = panelVisible;
    panel.type = FakeWindowType::kDock;
    tray_ = windows_.AddWindow(panel);
    FakeWindow start;
    start.className = "Button";
    start.title = "Start";
    start.visible = startVisible;
    start_ = windows_.AddWindow(start);
    guard_.RecordTaskbarState();
  }

  std::vector<int> Run(const std::vector<Action>& script) {
    std::vector<int> restores;
    for (const Action& action : script) {
      if (action.step == Step::kLaunch) {
        NoteLaunch(launch_);
        continue;
      }
      for (int i = 0; i < action.cycles; ++i) {
        if (action.step == Step::kZero) heartbeat_ = 0;
        if (action.step == Step::kTicking) ++heartbeat_;
        ++cycle_;
        if (guard_.Cycle(heartbeat_)) restores.push_back(cycle_);
      }
    }
    return restores;
  }

  int Shows() const {
    const std::vector<std::string> calls = windows_.Calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
      return c.rfind("ShowWindow(", 0) == 0;
    }));
  }

  FakeWindowSystem windows_;
  LaunchState launch_;
  TaskbarGuard guard_{windows_, launch_};
  WindowHandle tray_ = kNoWindow;
  WindowHandle start_ = kNoWindow;
  std::uint32_t heartbeat_ = 0;
  int cycle_ = 0;
};

constexpr Action Launch{Step::kLaunch};
constexpr Action Zero(int n) { return {Step::kZero, n}; }
constexpr Action Ticking(int n) { return {Step::kTicking, n}; }
constexpr Action Stuck(int n) { return {Step::kStuck, n}; }

const Case kCases[] = {
    {"never launched", {Zero(3000)}, {}},
    {"1000 silent cycles", {Launch, Zero(1000)}, {}},
    {"1001 silent cycles", {Launch, Zero(1001)}, {}},
    {"1002nd silent cycle restores", {Launch, Zero(1002)}, {1002}},
    {"once per launch", {Launch, Zero(3000)}, {1002}},
    {"cycles before the launch do not count", {Zero(500), Launch, Zero(1002)}, {1502}},
    {"viewer ticks in the 1001st cycle", {Launch, Zero(1000), Ticking(1), Zero(1001)}, {}},
    {"count starts again after a tick", {Launch, Zero(1000), Ticking(1), Zero(1002)}, {2003}},
    {"second launch after a restore restores at once",
     {Launch, Zero(1002), Launch, Zero(5)}, {1002, 1003}},
    {"second launch keeps a zero count", {Launch, Zero(500), Launch, Zero(502)}, {1002}},
    {"viewer killed while playing", {Launch, Zero(3), Ticking(600), Stuck(1002)}, {1605}},
    {"stuck for 1001 cycles only", {Launch, Zero(3), Ticking(600), Stuck(1001), Ticking(9)}, {}},
    {"viewer that ended: new launch counts afresh",
     {Launch, Ticking(100), Stuck(1500), Launch, Stuck(1001)}, {1102}},
    {"viewer that ended: new launch, stuck heartbeat",
     {Launch, Ticking(100), Stuck(1500), Launch, Stuck(1002)}, {1102, 2602}},
    {"viewer that ended: new viewer zeroes the heartbeat",
     {Launch, Ticking(100), Stuck(1500), Launch, Zero(1001), Ticking(50)}, {1102}},
    {"new launch while counting a stuck heartbeat",
     {Launch, Ticking(10), Stuck(900), Launch, Stuck(1001)}, {}},
};

TEST(TaskbarGuardTest, CycleTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GuardDriver driver;
    EXPECT_EQ(driver.Run(c.script), c.restoresAt);
    // Each restore shows the panel and the start button, both recorded visible.
    EXPECT_EQ(driver.Shows(), 2 * static_cast<int>(c.restoresAt.size()));
  }
}

TEST(TaskbarGuardTest, StatesFollowTheLaunchFlags) {
  GuardDriver driver;
  EXPECT_EQ(driver.guard_.state(), TaskbarGuard::State::kIdle);
  driver.Run({Zero(10)});
  EXPECT_EQ(driver.guard_.silent_cycles(), 0);
  driver.Run({Launch});
  EXPECT_EQ(driver.guard_.state(), TaskbarGuard::State::kArmed);
  driver.Run({Zero(1002)});
  EXPECT_EQ(driver.guard_.state(), TaskbarGuard::State::kRestored);
  driver.Run({Zero(8)});
  EXPECT_EQ(driver.guard_.silent_cycles(), 1010);  // keeps counting after the restore
  driver.Run({Launch});
  EXPECT_EQ(driver.guard_.state(), TaskbarGuard::State::kArmed);
  EXPECT_EQ(driver.guard_.silent_cycles(), 1010);  // re-armed, count kept
}

TEST(TaskbarGuardTest, RestoreShowsTheHiddenPanelAgain) {
  GuardDriver driver;
  driver.Run({Launch});
  driver.windows_.ShowWindow(driver.tray_, SW_HIDE);  // the viewer hides them
  driver.windows_.ShowWindow(driver.start_, SW_HIDE);
  driver.Run({Zero(1002)});
  EXPECT_TRUE(driver.windows_.Window(driver.tray_)->visible);
  EXPECT_TRUE(driver.windows_.Window(driver.start_)->visible);
}

TEST(TaskbarGuardTest, ShowsOnlyWhatWasVisibleAtLoad) {
  struct Visibility {
    bool panel;
    bool start;
  };
  for (const Visibility at_load : {Visibility{false, false}, Visibility{true, false},
                                   Visibility{false, true}}) {
    GuardDriver driver(at_load.panel, at_load.start);
    EXPECT_EQ(driver.guard_.tray_was_visible(), at_load.panel);
    EXPECT_EQ(driver.guard_.start_was_visible(), at_load.start);
    driver.windows_.ShowWindow(driver.tray_, SW_HIDE);
    driver.windows_.ShowWindow(driver.start_, SW_HIDE);
    EXPECT_EQ(driver.Run({Launch, Zero(1002)}), std::vector<int>{1002});
    EXPECT_EQ(driver.windows_.Window(driver.tray_)->visible, at_load.panel);
    EXPECT_EQ(driver.windows_.Window(driver.start_)->visible, at_load.start);
  }
}

TEST(TaskbarGuardTest, LooksUpFreshAndSkipsWhatIsGone) {
  GuardDriver driver;
  const std::vector<std::string> recorded = driver.windows_.Calls();
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "FindWindow(Shell_TrayWnd,)"),
            recorded.end());
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "FindWindow(Button,Start)"),
            recorded.end());
  driver.windows_.RemoveWindow(driver.tray_);  // the panel went away meanwhile
  driver.windows_.ClearCalls();
  EXPECT_EQ(driver.Run({Launch, Zero(1002)}), std::vector<int>{1002});
  EXPECT_EQ(driver.Shows(), 1);  // only the start button
}

TEST(TaskbarGuardTest, NoWindowsAtAll) {
  FakeWindowSystem empty;
  LaunchState launch;
  TaskbarGuard guard(empty, launch);
  guard.RecordTaskbarState();
  EXPECT_FALSE(guard.tray_was_visible());
  NoteLaunch(launch);
  for (int i = 0; i < 1001; ++i) EXPECT_FALSE(guard.Cycle(0));
  EXPECT_TRUE(guard.Cycle(0));
  for (const std::string& call : empty.Calls()) EXPECT_EQ(call.rfind("ShowWindow(", 0), std::string::npos);
}

}  // namespace
}  // namespace cv
