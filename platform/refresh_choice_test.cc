// The mode choice as a table: a frame rate and the modes a monitor offers,
// and the mode shown for it, or none.
#include "platform/refresh_choice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/fake_display_modes.h"

namespace cv {
namespace {

// What the dummy driver's modelines and most TVs offer at 1920x1080.
std::vector<DisplayMode> TvModes() {
  return {FakeMode1080(60, 60.0),
          FakeMode1080(5994, 60000.0 / 1001),
          FakeMode1080(50, 50.0),
          FakeMode1080(30, 30.0),
          FakeMode1080(25, 25.0),
          FakeMode1080(24, 24.0),
          FakeMode1080(2397, 24000.0 / 1001),
          DisplayMode{720, 1280, 720, 74250000, 1650, 750, 0}};
}

TEST(RefreshChoice, EachFrameRateGetsItsMode) {
  struct Case {
    double fps;
    std::vector<DisplayMode> modes;
    std::optional<ModeId> chosen;
  } cases[] = {
      {24000.0 / 1001, TvModes(), 2397},
      {23.976, TvModes(), 2397},  // as containers round it
      {24, TvModes(), 24},
      {25, TvModes(), 50},
      {30000.0 / 1001, TvModes(), 5994},
      {29.97, TvModes(), 5994},
      {30, TvModes(), 60},
      {50, TvModes(), 50},
      {60000.0 / 1001, TvModes(), 5994},
      {60, TvModes(), 60},
      // Without the double, the exact rate.
      {25, {FakeMode1080(60, 60), FakeMode1080(25, 25)}, 25},
      // 29.97 is never shown at 60 Hz nor 23.976 at 24 Hz.
      {30000.0 / 1001, {FakeMode1080(60, 60), FakeMode1080(30, 30)}, std::nullopt},
      {24000.0 / 1001, {FakeMode1080(60, 60), FakeMode1080(24, 24)}, std::nullopt},
      // An odd rate, no rate, no modes.
      {17.5, TvModes(), std::nullopt},
      {0, TvModes(), std::nullopt},
      {-24, TvModes(), std::nullopt},
      {NAN, TvModes(), std::nullopt},
      {24, {}, std::nullopt},
      // Only modes of the monitor's size.
      {60, {DisplayMode{720, 1280, 720, 74250000, 1650, 750, 0}}, std::nullopt},
      // A mode without timings has no rate.
      {60, {DisplayMode{9, 1920, 1080, 0, 0, 0, 0}}, std::nullopt},
      // A progressive mode before an interlaced one of the same rate.
      {50, {FakeMode1080(1, 50, kModeFlagInterlace), FakeMode1080(2, 50)}, 2},
      {50, {FakeMode1080(2, 50), FakeMode1080(1, 50, kModeFlagInterlace)}, 2},
      {50, {FakeMode1080(1, 50, kModeFlagInterlace)}, 1},
      // The closest of two that fit.
      {60, {FakeMode1080(1, 60.02), FakeMode1080(2, 60.001)}, 2},
  };
  for (const Case& c : cases) {
    const std::optional<DisplayMode> chosen = ChooseRefreshMode(c.fps, 1920, 1080, c.modes);
    EXPECT_EQ(chosen ? std::optional<ModeId>(chosen->id) : std::nullopt, c.chosen)
        << c.fps << " fps among " << c.modes.size() << " modes";
  }
}

TEST(RefreshChoice, RateFromTimingsAndFlags) {
  // CEA 1080p23.976: 74.175824 MHz over 2750 x 1125.
  EXPECT_NEAR(RefreshHz({1, 1920, 1080, 74175824, 2750, 1125, 0}), 23.976, 0.0005);
  // 1080i: two fields a frame.
  EXPECT_NEAR(RefreshHz({1, 1920, 1080, 74250000, 2200, 1125, kModeFlagInterlace}), 60, 1e-9);
  EXPECT_NEAR(RefreshHz({1, 320, 240, 12587500, 400, 262, kModeFlagDoubleScan}), 60.05, 0.01);
  EXPECT_EQ(RefreshHz({1, 1920, 1080, 74250000, 0, 1125, 0}), 0);
}

}  // namespace
}  // namespace cv
