#include "bridge/taskbar_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/testing/fake_display.h"
#include "platform/desktop_panels.h"
#include "platform/display_mode_keeper.h"

namespace cv {
namespace {

// One step of a script: a launch (activatePlayer), a viewer that starts
// (zeroes its heartbeat and hides the panels), a viewer's normal end (shows
// them), or `cycles` keep-alive cycles with the viewer's heartbeat ticking
// or standing still.
enum class Step { kLaunch, kViewerStarts, kViewerEnds, kTicking, kStill };
struct Action {
  Step step;
  int cycles = 0;
};

struct Case {
  const char* name;
  std::vector<Action> script;
  std::vector<int> restoresAt;  // 1-based numbers of the cycles that restore
  bool panelsShownAtEnd;
};

class GuardDriver {
 public:
  GuardDriver() {
    for (const char* name : {"tint2-top", "tint2-bottom"}) {
      FakeWindow panel;
      panel.className = panel.title = name;
      panel.type = FakeWindowType::kDock;
      panels_.push_back(windows_.AddWindow(panel));
    }
    FakeWindow hiddenAtLoad;
    hiddenAtLoad.className = "autohidden-panel";
    hiddenAtLoad.type = FakeWindowType::kDock;
    hiddenAtLoad.visible = false;
    hiddenAtLoad_ = windows_.AddWindow(hiddenAtLoad);
    FakeWindow other;
    other.className = other.title = "editor";
    windows_.AddWindow(other);
  }

  std::vector<int> Run(const std::vector<Action>& script) {
    std::vector<int> restores;
    for (const Action& action : script) {
      switch (action.step) {
        case Step::kLaunch:
          NoteLaunch(launch_);
          break;
        case Step::kViewerStarts:
          heartbeat_ = 0;
          viewer_ = std::make_unique<DesktopPanels>(windows_);
          viewer_->HideShown();
          break;
        case Step::kViewerEnds:
          viewer_->ShowHidden();
          break;
        case Step::kTicking:
        case Step::kStill:
          for (int i = 0; i < action.cycles; ++i) {
            if (action.step == Step::kTicking) ++heartbeat_;
            ++cycle_;
            if (guard_.Cycle(heartbeat_)) restores.push_back(cycle_);
          }
          break;
      }
    }
    return restores;
  }

  bool PanelsShown() const {
    return std::all_of(panels_.begin(), panels_.end(),
                       [this](WindowHandle p) { return windows_.Window(p)->visible; });
  }

  FakeDisplay display_;
  FakeWindowSystem& windows_ = display_.windows();
  LaunchState launch_;
  TaskbarGuard guard_{[this] { return display_.Connect(); }, launch_};
  std::vector<WindowHandle> panels_;
  WindowHandle hiddenAtLoad_ = kNoWindow;
  std::unique_ptr<DesktopPanels> viewer_;
  std::uint32_t heartbeat_ = 0;
  int cycle_ = 0;
};

constexpr Action Launch{Step::kLaunch};
constexpr Action ViewerStarts{Step::kViewerStarts};
constexpr Action ViewerEnds{Step::kViewerEnds};
constexpr Action Ticking(int n) { return {Step::kTicking, n}; }
constexpr Action Still(int n) { return {Step::kStill, n}; }

const Case kCases[] = {
    {"never launched", {ViewerStarts, Still(3000)}, {}, false},
    {"viewer killed while playing", {Launch, ViewerStarts, Ticking(600), Still(10)}, {610}, true},
    {"still for 9 cycles only",
     {Launch, ViewerStarts, Ticking(600), Still(9), Ticking(100)},
     {},
     false},
    {"once per stillness", {Launch, ViewerStarts, Ticking(5), Still(3000)}, {15}, true},
    {"viewer dead before its first tick", {Launch, ViewerStarts, Still(10)}, {10}, true},
    {"cycles before the launch do not count",
     {ViewerStarts, Still(500), Launch, Still(10)},
     {510},
     true},
    {"normal end: nothing marked, nothing shown twice",
     {Launch, ViewerStarts, Ticking(100), ViewerEnds, Still(50)},
     {110},
     true},
    {"slow host: the viewer starts after a restore, then crashes",
     {Launch, Ticking(3), Still(20), ViewerStarts, Ticking(1), Still(10)},
     {13, 34},
     true},
    {"new launch starts the count afresh",
     {Launch, ViewerStarts, Ticking(3), Still(8), Launch, Still(9)},
     {},
     false},
    {"second viewer after a normal end, killed",
     {Launch, ViewerStarts, Ticking(20), ViewerEnds, Still(30), Launch, ViewerStarts, Ticking(20),
      Still(10)},
     {30, 80},
     true},
};

TEST(TaskbarGuardTest, CycleTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GuardDriver driver;
    EXPECT_EQ(driver.Run(c.script), c.restoresAt);
    EXPECT_EQ(driver.PanelsShown(), c.panelsShownAtEnd);
    // Never a panel that was hidden before any viewer started.
    EXPECT_FALSE(driver.windows_.Window(driver.hiddenAtLoad_)->visible);
    // Panels still hidden keep their marks for a later restore; shown ones
    // have lost them.
    EXPECT_EQ(driver.windows_.FindMarkedWindows(),
              c.panelsShownAtEnd ? std::vector<WindowHandle>{} : driver.panels_);
  }
}

// Still cycles count from a launch on, go on counting past the restore
// (which comes once), and start afresh at the next launch.
TEST(TaskbarGuardTest, StillCyclesCountFromEachLaunch) {
  GuardDriver driver;
  EXPECT_EQ(driver.Run({Still(20)}), std::vector<int>{});
  EXPECT_EQ(driver.guard_.still_cycles(), 0);
  EXPECT_EQ(driver.Run({Launch, Still(10)}), std::vector<int>{30});
  EXPECT_EQ(driver.Run({Still(8)}), std::vector<int>{});
  EXPECT_EQ(driver.guard_.still_cycles(), 18);
  EXPECT_EQ(driver.Run({Launch, Still(10)}), std::vector<int>{48});
}

TEST(TaskbarGuardTest, ShowsExactlyTheMarkedWindows) {
  GuardDriver driver;
  driver.Run({Launch, ViewerStarts, Ticking(2)});
  // A panel started by the user while the viewer played, and one of the
  // hidden panels gone meanwhile.
  FakeWindow late;
  late.className = "late-panel";
  late.type = FakeWindowType::kDock;
  late.visible = false;
  const WindowHandle lateHandle = driver.windows_.AddWindow(late);
  driver.windows_.RemoveWindow(driver.panels_[1]);
  driver.windows_.ClearCalls();
  EXPECT_EQ(driver.Run({Still(10)}), std::vector<int>{12});
  EXPECT_TRUE(driver.windows_.Window(driver.panels_[0])->visible);
  EXPECT_FALSE(driver.windows_.Window(lateHandle)->visible);
  const std::vector<std::string> calls = driver.windows_.Calls();
  const std::string shown = "ShowWindow(" + std::to_string(driver.panels_[0]) + ",5)";
  EXPECT_EQ(calls, (std::vector<std::string>{"FindMarkedWindows()", shown}));
}

// A killed viewer that had switched the display: the desktop's mode comes
// back in the same cycle as the panels, on the marked monitor only.
TEST(TaskbarGuardTest, PutsBackTheMarkedDisplayMode) {
  GuardDriver driver;
  FakeDisplayModes& modes = driver.display_.modes();
  const std::vector<DisplayMode> offered = {FakeMode1080(60, 60), FakeMode1080(24, 24)};
  modes.AddCrtc(1, {0, 0, 1920, 1080}, 60, offered);
  modes.AddCrtc(2, {1920, 0, 3840, 1080}, 24, offered);
  driver.Run({Launch, ViewerStarts, Ticking(5)});
  DisplayModeKeeper(modes).Switch(1, 60, 24);  // and then the viewer is killed
  EXPECT_EQ(driver.Run({Still(9)}), std::vector<int>{});
  EXPECT_EQ(modes.Shown(1), 24u) << "not before the tenth still cycle";
  EXPECT_EQ(driver.Run({Still(1)}), std::vector<int>{15});
  EXPECT_EQ(modes.Shown(1), 60u);
  EXPECT_EQ(modes.Shown(2), 24u) << "the other monitor keeps the mode it had";
  EXPECT_TRUE(modes.Marks().empty());
  EXPECT_TRUE(driver.PanelsShown());
}

TEST(TaskbarGuardTest, NoWindowsAtAll) {
  FakeDisplay empty;
  LaunchState launch;
  TaskbarGuard guard([&empty] { return empty.Connect(); }, launch);
  NoteLaunch(launch);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(guard.Cycle(0), i == 9);
  for (const std::string& call : empty.windows().Calls())
    EXPECT_EQ(call.rfind("ShowWindow(", 0), std::string::npos);
}

// Without a connection the restore comes all the same and finds nothing.
TEST(TaskbarGuardTest, NoDisplay) {
  LaunchState launch;
  TaskbarGuard guard([] { return std::shared_ptr<DisplayConnection>(); }, launch);
  NoteLaunch(launch);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(guard.Cycle(0), i == 9);
  EXPECT_EQ(guard.RestoreTaskbar(), 0);
}

}  // namespace
}  // namespace cv
