// The covered monitor in layout units, and the viewer's start on scaled and
// two-monitor screens against the fake window system.
#include "viewer/core/screen_geometry.h"

#include <gtest/gtest.h>

#include "viewer/core/osd_layout.h"
#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

// Expected sizes are differences of rounded edges. At scale 2 the monitor from 1920 to 3200 runs
// from 960 to 1600, hence 640 wide; at 1.5 the right edge 1366 becomes 910.67 and rounds to 911.
TEST(ScreenGeometry, MonitorInLayoutUnits) {
  struct Case {
    WinRect device;
    double scale;
    LayoutRect layout;
  } cases[] = {
      {{0, 0, 1920, 1080}, 1.0, {0, 0, 1920, 1080}},
      {{0, 0, 1920, 1080}, 1.5, {0, 0, 1280, 720}},
      {{0, 0, 1920, 1080}, 2.0, {0, 0, 960, 540}},
      {{0, 0, 3840, 2160}, 2.0, {0, 0, 1920, 1080}},
      {{1920, 0, 3200, 720}, 1.0, {1920, 0, 1280, 720}},
      {{1920, 0, 3200, 720}, 2.0, {960, 0, 640, 360}},
      {{0, 0, 1366, 768}, 1.5, {0, 0, 911, 512}},  // edges rounded, not sizes
      {{0, 0, 800, 600}, 0.0, {0, 0, 800, 600}},   // no scale known: 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLayoutUnits(c.device, c.scale), c.layout)
        << c.device.right << "x" << c.device.bottom << " @" << c.scale;
  }
}

// The whole start on a given screen: where the dialog, the player and the
// strip go (layout units) and where the host is parked (device pixels).
TEST(ScreenGeometry, ViewerCoversThePrimaryMonitorAtAnyScale) {
  struct Case {
    const char* name;
    std::vector<MonitorInfo> monitors;
    WinRect host;
    double scale;
    LayoutRect dialog;
    // One pixel in from the monitor's right edge and 100 up from its bottom: 1920x1080 gives 1919,
    // 980, and the monitor ending at 3200, 720 gives 3199, 620. The scale plays no part, so the
    // first three rows agree.
    WinPoint parked;
  } cases[] = {
      {"one monitor", {}, {100, 50, 900, 650}, 1.0, {0, 0, 1920, 1080}, {1919, 980}},
      {"200 %", {}, {100, 50, 900, 650}, 2.0, {0, 0, 960, 540}, {1919, 980}},
      {"150 %", {}, {100, 50, 900, 650}, 1.5, {0, 0, 1280, 720}, {1919, 980}},
      {"primary on the right",
       {{{0, 0, 1920, 1080}, false}, {{1920, 0, 3200, 720}, true}},
       {100, 50, 900, 650},
       1.0,
       {1920, 0, 1280, 720},
       {3199, 620}},
      {"no primary: the host's monitor",
       {{{0, 0, 1920, 1080}, false}, {{1920, 0, 3200, 720}, false}},
       {2000, 100, 2400, 400},
       1.0,
       {1920, 0, 1280, 720},
       {3199, 620}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the viewer starts, since the start lays the dialog out at this scale.
    SetLayoutScale(c.scale);
    ViewerHarness h;
    // Wide enough for both monitors side by side, 1920 + 1280. Rows without a monitor list replace
    // it with a single 1920x1080 screen.
    h.windows.SetScreenSize({3200, 1080});
    if (c.monitors.empty()) h.windows.SetScreenSize({1920, 1080});
    h.windows.SetMonitors(c.monitors);
    // The host has to exist before InitDialog, which parks it. In the last row its position also
    // decides the monitor: 2000 to 2400 lies within 1920 to 3200.
    const WindowHandle host =
        h.windows.AddWindow({"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false,
                             Placement(c.host.left, c.host.top, c.host.right, c.host.bottom)});
    h.core.InitDialog();
    const std::string shown = "ShowOnTop(" + std::to_string(c.dialog.left) + "," +
                              std::to_string(c.dialog.top) + "," + std::to_string(c.dialog.width) +
                              "," + std::to_string(c.dialog.height) + ")";
    EXPECT_EQ(h.Traced("view: " + shown).size(), 1u) << shown;
    EXPECT_EQ(h.view.origin, (std::pair<int, int>{c.dialog.left, c.dialog.top}));
    EXPECT_EQ(h.view.fullScreen, (std::pair<int, int>{c.dialog.width, c.dialog.height}));
    // Laid out from the expected dialog size, so at 200 % the strip and the player share 540 units
    // of height, not 1080.
    const OsdLayout layout = LayOutOsd(c.dialog.width, c.dialog.height);
    EXPECT_EQ(layout.playerBelowStrip,
              (OsdRect{0, kOsdStripHeight, c.dialog.width, c.dialog.height - kOsdStripHeight}));
    EXPECT_EQ(layout.nextLabel.x + layout.nextLabel.width, c.dialog.width)
        << "the labels end at the monitor's edge";
    const WinRect parked = h.windows.Window(host)->placement.rcNormalPosition;
    // Only the corner moves: a host 800 wide stays 800 wide and hangs off the monitor's right
    // edge.
    EXPECT_EQ((WinPoint{parked.left, parked.top}), c.parked);
    EXPECT_EQ(parked.right - parked.left, c.host.right - c.host.left) << "size kept";
  }
  // The scale is global and outlives this test, so later tests in the process get the default of 1
  // back.
  SetLayoutScale(1.0);
}

}  // namespace
}  // namespace cv
