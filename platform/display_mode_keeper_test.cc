// The switch and its mark, the restore, and the guard's restore of what a
// viewer left marked.
#include "platform/display_mode_keeper.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_display_modes.h"

namespace cv {
namespace {

constexpr WinRect kTv{0, 0, 1920, 1080};
constexpr WinRect kSecond{1920, 0, 3840, 1080};

struct Display {
  Display() {
    const std::vector<DisplayMode> modes = {FakeMode1080(60, 60), FakeMode1080(24, 24),
                                            FakeMode1080(50, 50)};
    modes_.AddCrtc(1, kTv, 60, modes);
    modes_.AddCrtc(2, kSecond, 60, modes);
  }
  FakeDisplayModes modes_;
};

TEST(DisplayModeKeeper, MarksTheDesktopModeBeforeTheFirstSwitchAndPutsItBack) {
  Display d;
  DisplayModeKeeper keeper(d.modes_);
  ASSERT_TRUE(keeper.Switch(1, 60, 24));
  EXPECT_EQ(d.modes_.Shown(1), 24u);
  EXPECT_EQ(d.modes_.Marks(), (std::vector<ModeMark>{{1, 60}}));
  // The next title: the mark keeps the desktop's mode, not the film's.
  ASSERT_TRUE(keeper.Switch(1, 24, 50));
  EXPECT_EQ(d.modes_.Marks(), (std::vector<ModeMark>{{1, 60}}));
  keeper.Restore();
  EXPECT_EQ(d.modes_.Shown(1), 60u);
  EXPECT_TRUE(d.modes_.Marks().empty());
  EXPECT_EQ(d.modes_.Shown(2), 60u) << "the other monitor keeps its mode";
  const auto switches = d.modes_.Switches().size();
  keeper.Restore();
  EXPECT_EQ(d.modes_.Switches().size(), switches) << "restored once";
}

TEST(DisplayModeKeeper, NoSwitchNoMark) {
  Display d;
  DisplayModeKeeper keeper(d.modes_);
  EXPECT_TRUE(keeper.Switch(1, 60, 60));
  EXPECT_TRUE(d.modes_.Switches().empty());
  EXPECT_TRUE(d.modes_.Marks().empty());
  // A refused switch leaves neither mode nor mark changed.
  d.modes_.RefuseSwitches(true);
  EXPECT_FALSE(keeper.Switch(1, 60, 24));
  EXPECT_EQ(d.modes_.Shown(1), 60u);
  EXPECT_TRUE(d.modes_.Marks().empty());
  EXPECT_FALSE(keeper.desktop());
}

TEST(DisplayModeKeeper, BackToTheDesktopModeIsARestore) {
  Display d;
  DisplayModeKeeper keeper(d.modes_);
  keeper.Switch(1, 60, 24);
  EXPECT_TRUE(keeper.Switch(1, 24, 60));
  EXPECT_TRUE(d.modes_.Marks().empty());
  EXPECT_FALSE(keeper.desktop());
}

TEST(DisplayModeKeeper, AModeThatCannotBePutBackStaysMarkedForTheGuard) {
  Display d;
  DisplayModeKeeper keeper(d.modes_);
  keeper.Switch(1, 60, 24);
  d.modes_.RefuseSwitches(true);
  keeper.Restore();
  EXPECT_EQ(d.modes_.Marks(), (std::vector<ModeMark>{{1, 60}}));
  d.modes_.RefuseSwitches(false);
  EXPECT_EQ(DisplayModeKeeper::RestoreMarked(d.modes_), 1);
  EXPECT_EQ(d.modes_.Shown(1), 60u);
  EXPECT_TRUE(d.modes_.Marks().empty());
}

// A killed viewer leaves the switched mode and its mark: the guard puts
// back exactly the marked CRTC.
TEST(DisplayModeKeeper, TheGuardRestoresWhatAKilledViewerLeft) {
  Display d;
  {
    DisplayModeKeeper viewer(d.modes_);
    viewer.Switch(1, 60, 24);
  }                         // killed: no Restore
  d.modes_.SetMode(2, 50);  // the user's own change of the other monitor
  EXPECT_EQ(DisplayModeKeeper::RestoreMarked(d.modes_), 1);
  EXPECT_EQ(d.modes_.Shown(1), 60u);
  EXPECT_EQ(d.modes_.Shown(2), 50u);
  EXPECT_EQ(DisplayModeKeeper::RestoreMarked(d.modes_), 0) << "nothing marked any more";
}

// A viewer killed before the guard came round: the next viewer finds the
// film's mode showing and the desktop's in the mark, and keeps the mark.
TEST(DisplayModeKeeper, ANewViewerKeepsAKilledViewersMark) {
  Display d;
  DisplayModeKeeper(d.modes_).Switch(1, 60, 24);  // killed
  DisplayModeKeeper next(d.modes_);
  ASSERT_TRUE(next.Switch(1, 24, 50));
  EXPECT_EQ(d.modes_.Marks(), (std::vector<ModeMark>{{1, 60}}));
  next.Restore();
  EXPECT_EQ(d.modes_.Shown(1), 60u);
  EXPECT_TRUE(d.modes_.Marks().empty());
}

}  // namespace
}  // namespace cv
