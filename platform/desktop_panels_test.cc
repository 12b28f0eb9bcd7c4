// The panel policy over the fake window system: which windows are hidden,
// which are shown again, and the marks that another process goes by.
#include "platform/desktop_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_window_system.h"

namespace cv {
namespace {

// A fresh fake desktop for each test, so that windows, marks and recorded calls do not carry over
// from one test to the next.
struct Desktop {
  WindowHandle Add(const std::string& name, FakeWindowType type, bool visible) {
    FakeWindow w;
    w.className = w.title = name;
    w.type = type;
    w.visible = visible;
    return windows.AddWindow(w);
  }
  // The lookup is dereferenced unchecked, so ask only about windows that have not been removed.
  bool Visible(WindowHandle w) const { return windows.Window(w)->visible; }
  FakeWindowSystem windows;
};

TEST(DesktopPanels, HidesEveryShownPanelAndShowsExactlyThoseAgain) {
  Desktop d;
  const WindowHandle top = d.Add("tint2", FakeWindowType::kDock, true);
  const WindowHandle bottom = d.Add("xfce4-panel", FakeWindowType::kDock, true);
  // This dock is not visible, so HideShown passes over it and counts 2 of the three docks; not
  // being recorded, it is not shown later either.
  const WindowHandle autohidden = d.Add("lxpanel", FakeWindowType::kDock, false);
  const WindowHandle editor = d.Add("editor", FakeWindowType::kNormal, true);
  DesktopPanels panels(d.windows);
  EXPECT_EQ(panels.HideShown(), 2);
  EXPECT_EQ(panels.hidden(), (std::vector<WindowHandle>{top, bottom}));
  EXPECT_FALSE(d.Visible(top));
  EXPECT_FALSE(d.Visible(bottom));
  EXPECT_TRUE(d.Visible(editor));
  EXPECT_EQ(d.windows.FindMarkedWindows(), (std::vector<WindowHandle>{top, bottom}));
  EXPECT_EQ(panels.HideShown(), 0) << "hiding again changes nothing";

  d.windows.SetVisible(autohidden, false);
  panels.ShowHidden();
  EXPECT_TRUE(d.Visible(top));
  EXPECT_TRUE(d.Visible(bottom));
  EXPECT_FALSE(d.Visible(autohidden)) << "a panel hidden before the start stays hidden";
  EXPECT_TRUE(d.windows.FindMarkedWindows().empty()) << "the marks go with the show";
  // With the log cleared, a call made by the second ShowHidden would stand out; hidden_ is already
  // empty, so its loop has nothing to visit.
  d.windows.ClearCalls();
  panels.ShowHidden();
  EXPECT_TRUE(d.windows.Calls().empty()) << "shown once";
}

// A start button is hidden as a dock window of the desktop; another
// program's window of the same names is never touched.
TEST(DesktopPanels, AStartButtonOnlyAsAPanel) {
  Desktop d;
  FakeWindow button;
  button.className = "Button";
  button.title = "Start";
  // Added before the type is set to dock below, so the two windows share class and title and
  // differ only in type.
  const WindowHandle foreign = d.windows.AddWindow(button);
  button.type = FakeWindowType::kDock;
  const WindowHandle start = d.windows.AddWindow(button);
  DesktopPanels panels(d.windows);
  EXPECT_EQ(panels.HideShown(), 1);
  EXPECT_FALSE(d.Visible(start));
  EXPECT_TRUE(d.Visible(foreign));
  EXPECT_EQ(d.windows.FindMarkedWindows(), std::vector<WindowHandle>{start});
  panels.ShowHidden();
  EXPECT_TRUE(d.Visible(start));
  // The comma ends the handle, so that 1 does not also match 12. Calling rfind from position 0
  // tests only the start of each call, whatever the show command.
  const std::string showForeign = "ShowWindow(" + std::to_string(foreign) + ",";
  for (const std::string& call : d.windows.Calls()) EXPECT_NE(call.rfind(showForeign, 0), 0u);
}

TEST(DesktopPanels, APanelGoneMeanwhileIsSkipped) {
  Desktop d;
  const WindowHandle gone = d.Add("tint2", FakeWindowType::kDock, true);
  const WindowHandle kept = d.Add("tint2-2", FakeWindowType::kDock, true);
  DesktopPanels panels(d.windows);
  panels.HideShown();
  // Removed after the hide, so its handle is still in hidden_ and only the IsWindow check in
  // ShowHidden keeps it from being shown.
  d.windows.RemoveWindow(gone);
  d.windows.ClearCalls();
  panels.ShowHidden();
  EXPECT_TRUE(d.Visible(kept));
  const std::string showGone = "ShowWindow(" + std::to_string(gone) + ",5)";
  for (const std::string& call : d.windows.Calls()) EXPECT_NE(call, showGone);
}

TEST(DesktopPanels, ShowMarkedShowsWhatAnotherViewerLeftHidden) {
  Desktop d;
  const WindowHandle a = d.Add("tint2", FakeWindowType::kDock, true);
  const WindowHandle b = d.Add("tint2-2", FakeWindowType::kDock, true);
  const WindowHandle hiddenByUser = d.Add("lxpanel", FakeWindowType::kDock, false);
  {
    // Leaving this scope shows nothing: the list of handles is lost with the object, but the
    // windows stay hidden and marked, as after a crash.
    DesktopPanels crashed(d.windows);  // hides and never shows
    crashed.HideShown();
  }
  EXPECT_EQ(DesktopPanels::ShowMarked(d.windows), 2);
  EXPECT_TRUE(d.Visible(a));
  EXPECT_TRUE(d.Visible(b));
  EXPECT_FALSE(d.Visible(hiddenByUser));
  // The first call took the marks away with the show, so the second finds no window to count.
  EXPECT_EQ(DesktopPanels::ShowMarked(d.windows), 0);
}

}  // namespace
}  // namespace cv
