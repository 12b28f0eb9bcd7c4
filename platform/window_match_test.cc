// The lookup rules over window facts, and the reading of WM_CLASS and title
// bytes that another program wrote (any bytes, NULs or none).
#include <gtest/gtest.h>

#include <string>

#include "platform/randr_monitors.h"
#include "platform/window_match.h"
#include "platform/x11_window_lookup.h"

namespace cv {
namespace {

// The frame's WM_CLASS is not SunAwtFrame, so the first row can match only through managed and
// normalType. The leader and the dialog each clear one of these flags, which shows that both are
// needed.
TEST(WindowMatch, RulesOverFacts) {
  TopLevelFacts frame{true, "org-pelk-Demo", "org-pelk-Demo", "SageTV Client", true, false};
  TopLevelFacts leader = frame;
  leader.managed = false;  // AWT's unmapped group leader
  TopLevelFacts dialog = frame;
  dialog.normalType = false;
  TopLevelFacts panel{false, "tint2", "Tint2", "tint2", false, true};  // withdrawn: unmanaged
  struct Case {
    // A reference, so rows share the objects above. The temporary in the last row lives as long as
    // the array, because brace initialization of an aggregate extends its life.
    const TopLevelFacts& facts;
    const char* className;
    const char* title;
    bool matches;
  } cases[] = {
      {frame, "SunAwtFrame", "SageTV Client", true},
      {frame, "SunAwtFrame", "SageTV", false},
      {frame, "SunAwtFrame", "sagetv client", false},
      {leader, "SunAwtFrame", "SageTV Client", false},
      {dialog, "SunAwtFrame", "SageTV Client", false},
      {leader, "org-pelk-Demo", "SageTV Client", true},  // by WM_CLASS: any top-level
      {panel, "Tint2", "tint2", true},
      {panel, "tint2", "", false},
      {TopLevelFacts{}, "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWindowClass(c.facts, c.className, c.title), c.matches)
        << c.facts.instance << " managed=" << c.facts.managed << " as " << c.className << "/"
        << c.title;
  }
}

// Default facts have no dock type, so a window about which nothing is known must not count as a
// panel.
TEST(WindowMatch, DesktopPanelsAreTheDockWindows) {
  TopLevelFacts dock{false, "tint2", "Tint2", "tint2", false, true};
  TopLevelFacts frame{true, "org-pelk-Demo", "org-pelk-Demo", "SageTV Client", true, false};
  EXPECT_TRUE(IsDesktopPanel(dock));
  EXPECT_FALSE(IsDesktopPanel(frame));
  EXPECT_FALSE(IsDesktopPanel(TopLevelFacts{}));
}

// The screen spans both monitors, but tv ends at y = 720 while the screen goes down to 1080. So
// (2000, 900) is on the screen and yet in no monitor, which reaches the fallback to the first.
TEST(RandrMonitors, WhichMonitorTheViewerCovers) {
  const WinRect screen{0, 0, 3200, 1080};
  const MonitorInfo left{{0, 0, 1920, 1080}, false};
  const MonitorInfo tv{{1920, 0, 3200, 720}, false};
  MonitorInfo primaryTv = tv;
  primaryTv.primary = true;
  struct Case {
    // Order matters: left comes first in each row that has monitors, so a result of tv can't come
    // from the fallback to the first.
    std::vector<MonitorInfo> monitors;
    WinPoint near;
    WinRect chosen;
  } cases[] = {
      {{left, primaryTv}, {10, 10}, tv.rect},  // the primary, wherever the host is
      {{left, tv}, {2000, 100}, tv.rect},      // no primary: the one holding the point
      {{left, tv}, {100, 100}, left.rect},
      {{left, tv}, {2000, 900}, left.rect},  // in no monitor: the first
      {{}, {10, 10}, screen},                // no RandR monitors: the whole screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseMonitor(c.monitors, c.near, screen), c.chosen) << c.near.x << "," << c.near.y;
  }
}

TEST(WindowMatch, PropertyTexts) {
  // Rows with NULs give their length, since a std::string built from the literal alone would stop
  // at the first NUL.
  struct ClassCase {
    std::string bytes;
    const char* instance;
    const char* windowClass;
  } classes[] = {
      {std::string("inst\0Cls\0", 9), "inst", "Cls"},
      {std::string("inst\0Cls", 8), "inst", "Cls"},  // last NUL missing
      {std::string("inst", 4), "inst", ""},
      {std::string("\0\0", 2), "", ""},
      {std::string(), "", ""},
      {std::string("a\0b\0c\0", 6), "a", "b"},
  };
  for (const ClassCase& c : classes) {
    // No row expects "x" or "y", so an output left unwritten fails the test even where an empty
    // text is due.
    std::string instance = "x", windowClass = "y";
    SplitWmClass(c.bytes.data(), static_cast<int>(c.bytes.size()), &instance, &windowClass);
    EXPECT_EQ(instance, c.instance);
    EXPECT_EQ(windowClass, c.windowClass);
  }
  std::string instance = "x", windowClass = "y";
  // A null pointer with a length above zero must still clear both outputs; joining them checks the
  // two at once.
  SplitWmClass(nullptr, 5, &instance, &windowClass);
  EXPECT_EQ(instance + windowClass, "");

  // The length counts the two trailing NULs, which must not end up in the title.
  EXPECT_EQ(TitleText("SageTV\0\0", 8, false), "SageTV");
  EXPECT_EQ(TitleText("Vid\xc3\xa9o", 6, false), "Vid\xc3\xa9o");
  // With true, the single byte E9 (Latin-1) must come out as its UTF-8 pair C3 A9; with false, as
  // above, that pair passes unchanged.
  EXPECT_EQ(TitleText("Vid\xe9o", 5, true), "Vid\xc3\xa9o");
  EXPECT_EQ(TitleText("", 0, true), "");
}

}  // namespace
}  // namespace cv
