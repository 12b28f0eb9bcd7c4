// The dialog's initialisation, the host window and the taskbar, and the
// ways out, against the fake player, fake windows and a fake dialog view.
#include <gtest/gtest.h>

#include <map>
#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

using Lines = std::vector<std::string>;

// Where a line or call stands in the trace; the trace's size when absent.
std::size_t At(const Lines& trace, const std::string& entry) {
  return static_cast<std::size_t>(std::find(trace.begin(), trace.end(), entry) - trace.begin());
}

TEST(Startup, LogsItsStepsAndLeavesTheDisplayUp) {
  StartupHarness h;
  h.core.InitDialog();
  EXPECT_EQ(h.LogSince(0),
            (Lines{"Starting CinevoViewer.exe", "Hiding taskbar and start button", "Title: A Film",
                   "URL: file:///films/a.mkv", "Start play", "Finished Dialog Init"}));
  EXPECT_EQ(h.block.nReplyCode, 2);
  EXPECT_EQ(h.block.nReplyArg, 0);
  EXPECT_EQ(h.player.Actions(),
            (Lines{"put_fullScreen(false)", "put_URL(file:///films/a.mkv)", "controls.play"}));
  EXPECT_EQ(h.view.aboutMenuText, "&About CinevoViewer...");
  EXPECT_TRUE(h.view.iconSet);
  EXPECT_EQ(h.view.fullScreen, (std::pair<int, int>{1920, 1080}));
  EXPECT_EQ(h.view.runningTimers, (std::map<ViewerTimer, int>{{ViewerTimer::kSupervise, 1000},
                                                              {ViewerTimer::kCommandPoll, 250}}));
  // The display is up with the player below the strip; the controls are
  // as created (labels included) until the first tick.
  EXPECT_TRUE(h.frame().stripShown);
  EXPECT_TRUE(h.frame().textsShown);
  EXPECT_TRUE(h.frame().nextShown);
  EXPECT_EQ(h.core.osd().countdown(), 8);
  EXPECT_FALSE(h.core.osd().showVolume());
  // Status bit 0 only: after the first tick "PREV" shows and "NEXT" not.
  h.Tick();
  EXPECT_TRUE(h.frame().prevShown);
  EXPECT_FALSE(h.frame().nextShown);

  EXPECT_EQ(h.core.host().wpHostSaved().length, 44u);
  EXPECT_EQ(h.core.host().wpHostSaved().rcNormalPosition, (WinRect{100, 50, 900, 650}));
  EXPECT_EQ(h.windows.Window(h.host)->placement.rcNormalPosition, (WinRect{1919, 980, 2719, 1580}));
  EXPECT_FALSE(h.windows.Window(h.panel)->visible);
  EXPECT_EQ(h.windows.Pointer(), (WinPoint{0, 0}))
      << "the pointer is hidden over the viewer, not moved";
}

// The three orderings of the start-up that matter.
TEST(Startup, OrderThatMatters) {
  StartupHarness h;
  h.core.InitDialog();
  const Lines& t = h.trace;
  const std::size_t shown = At(t, "view: ShowOnTop(0,0,1920,1080)");
  ASSERT_LT(shown, t.size());
  // The host window is parked and the panel hidden before the viewer's
  // window comes up over them.
  EXPECT_LT(At(t, "windows: SetWindowPlacement(2,1,1919,980,2719,1580)"), shown);
  EXPECT_LT(At(t, "windows: ShowWindow(1,0)"), shown);
  // Once shown it is kept above the panels that cannot be hidden.
  EXPECT_LT(shown, At(t, "windows: KeepAboveDesktop(0)"));
  // The window is up and the player in its place below the strip before
  // the player gets its media (it draws into that window).
  const std::size_t url = At(t, "player: put_URL(file:///films/a.mkv)");
  EXPECT_LT(shown, url);
  EXPECT_LT(At(t, "view: ShowFrame"), url);
  // The timers start last, after the play: nothing polls or ticks on a
  // half set-up viewer.
  const std::size_t play = At(t, "player: controls.play");
  EXPECT_LT(url, play);
  EXPECT_LT(play, At(t, "view: StartTimer(1000)"));
  EXPECT_LT(play, At(t, "view: StartTimer(250)"));
  EXPECT_LT(At(t, "view: StartTimer(250)"), t.size());
}

TEST(Startup, PrefersSageTVClientAndFallsBackToSageTV) {
  struct Case {
    std::vector<const char*> titles;
    int found;  // index into titles + 1; 0: none
  } cases[] = {{{"SageTV", "SageTV Client"}, 2}, {{"SageTV"}, 1}, {{"SageTV Clients", "Sage"}, 0}};
  for (const Case& c : cases) {
    ViewerHarness h;
    for (const char* title : c.titles) {
      h.windows.AddWindow(
          {"SunAwtFrame", title, true, FakeWindowType::kNormal, false, Placement(0, 0, 10, 10)});
    }
    h.core.SaveAndParkHostWindow();
    EXPECT_EQ(h.core.host().hHostWnd(), static_cast<WindowHandle>(c.found));
    h.core.RaiseHostWindow();
    EXPECT_EQ(h.core.host().hHostWnd(), static_cast<WindowHandle>(c.found));
  }
}

TEST(Startup, ParkedCornerFollowsTheScreenAndKeepsTheSize) {
  struct Case {
    ScreenSize screen;
    WinRect saved, parked;
  } cases[] = {
      {{1920, 1080}, {100, 50, 900, 650}, {1919, 980, 2719, 1580}},
      {{1280, 720}, {-20, -30, 1300, 770}, {1279, 620, 2599, 1420}},
      {{640, 480}, {0, 0, 0, 0}, {639, 380, 639, 380}},
  };
  for (const Case& c : cases) {
    ViewerHarness h;
    h.windows.SetScreenSize(c.screen);
    const WindowHandle host =
        h.windows.AddWindow({"SunAwtFrame", "SageTV", true, FakeWindowType::kNormal, false,
                             Placement(c.saved.left, c.saved.top, c.saved.right, c.saved.bottom)});
    h.core.SaveAndParkHostWindow();
    EXPECT_EQ(h.core.host().wpHostParked().rcNormalPosition, c.parked);
    EXPECT_EQ(h.windows.Window(host)->placement.rcNormalPosition, c.parked);
    EXPECT_EQ(h.core.state().nScreenWidth, c.screen.width);
  }
}

TEST(Startup, StopKeyRestoresHostThenPanelComesBackAsTheDialogGoes) {
  StartupHarness h;
  h.core.InitDialog();
  h.windows.SetVisible(h.host, true);
  std::size_t mark = h.Mark();
  h.core.HandleHostCommand(89, 0);
  EXPECT_EQ(h.Traced("", mark),
            (Lines{"log: STOP_KEY", "view: StopTimer(supervise)", "view: StopTimer(command poll)",
                   "player: controls.stop", "player: close", "windows: DropTopmost(2)",
                   "windows: SetWindowPlacement(2,1,100,50,900,650)", "view: EndDialog"}));
  EXPECT_FALSE(h.core.start().active());
  mark = h.Mark();
  h.core.DestroyWindow();
  EXPECT_EQ(h.Traced("windows: ", mark), (Lines{"IsWindow(1)", "ShowWindow(1,5)"}));
  EXPECT_TRUE(h.windows.Window(h.panel)->visible);
  h.core.DestroyWindow();  // only once
  EXPECT_EQ(h.Traced("windows: ", mark).size(), 2u);
}

TEST(Startup, OtherWaysOutLeaveTheHostParked) {
  StartupHarness h;
  h.core.InitDialog();
  h.core.DestroyWindow();  // a close request, Escape or Enter
  EXPECT_TRUE(h.windows.Window(h.panel)->visible);
  EXPECT_EQ(h.windows.Window(h.host)->placement.rcNormalPosition, (WinRect{1919, 980, 2719, 1580}));
}

TEST(Startup, APanelHiddenBeforeStartStaysHidden) {
  StartupHarness h;
  h.windows.SetVisible(h.panel, false);
  h.core.InitDialog();
  EXPECT_TRUE(h.core.panels().hidden().empty());
  h.core.EndPlayback();
  h.core.DestroyWindow();
  EXPECT_FALSE(h.windows.Window(h.panel)->visible);
}

TEST(Startup, APanelGoneAtTheEndIsLeftAlone) {
  StartupHarness h;
  h.core.InitDialog();
  h.windows.RemoveWindow(h.panel);
  const std::size_t mark = h.Mark();
  h.core.DestroyWindow();
  EXPECT_EQ(h.Traced("windows: ", mark), Lines{"IsWindow(1)"});
}

TEST(Startup, HostMissingAtStartIsNeverGivenAnEmptyPlacement) {
  ViewerHarness h;
  h.core.InitDialog();
  EXPECT_EQ(h.core.host().hHostWnd(), kNoWindow);
  EXPECT_EQ(h.Traced("windows: SetWindowPlacement"), Lines{});
  EXPECT_EQ(h.view.fullScreen, (std::pair<int, int>{1920, 1080}))
      << "layout still from the screen's size";

  // A host window that shows up later is raised from then on...
  const WindowHandle late =
      h.windows.AddWindow({"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false,
                           Placement(5, 5, 50, 50)});
  h.Tick();
  EXPECT_EQ(h.windows.ActiveWindow(), late);
  // ...and at the end loses its topmost state but keeps its own placement.
  h.core.EndPlayback();
  EXPECT_EQ(h.Traced("windows: SetWindowPlacement"), Lines{});
  EXPECT_EQ(h.windows.Window(late)->placement.rcNormalPosition, (WinRect{5, 5, 50, 50}));
  EXPECT_EQ(h.Traced("windows: DropTopmost"), Lines{"(1)"});
}

TEST(Startup, APlayerThatRefusesDoesNotStopTheTimers) {
  StartupHarness h;
  h.player.FailCall("put_URL");
  h.core.InitDialog();
  EXPECT_TRUE(h.Logged("Player call failed in start-up: scripted failure of put_URL"));
  EXPECT_EQ(h.player.Actions().back(), "controls.play");
  EXPECT_EQ(h.view.runningTimers.size(), 2u);
  EXPECT_EQ(h.LogSince(0).back(), "Finished Dialog Init");
}

TEST(Startup, APlayerThatRefusesToStopStillLetsTheViewerEnd) {
  StartupHarness h;
  h.core.InitDialog();
  h.player.FailCall("controls.stop");
  h.player.FailCall("close");
  h.core.HandleHostCommand(89, 0);
  EXPECT_TRUE(h.view.ended);
  EXPECT_EQ(h.windows.Window(h.host)->placement.rcNormalPosition, (WinRect{100, 50, 900, 650}));
  EXPECT_TRUE(h.Logged("Player call failed in stop: scripted failure of controls.stop"));
}

TEST(Startup, TerminationSignalTakesTheWayOfEndPlaybackOnce) {
  StartupHarness h;
  h.core.InitDialog();
  const std::size_t mark = h.Mark();
  h.core.OnTerminationSignal(15);
  h.core.OnTerminationSignal(2);
  EXPECT_EQ(h.LogSince(mark), Lines{"Ending on signal 15"});
  EXPECT_EQ(h.player.Actions(), (Lines{"put_fullScreen(false)", "put_URL(file:///films/a.mkv)",
                                       "controls.play", "controls.stop", "close"}));
  EXPECT_TRUE(h.view.ended);
  EXPECT_EQ(h.windows.Window(h.host)->placement.rcNormalPosition, (WinRect{100, 50, 900, 650}));
}

TEST(Startup, PollTakesLeftoverSerialAsNothing) {
  StartupHarness h;
  h.block.nCmdSerial = 5;
  h.block.nCmdAck = 3;
  h.core.InitDialog();
  // The program zeroes code and argument before the dialog starts.
  h.block.nCmdCode = 0;
  h.block.nCmdArg = 0;
  const std::size_t mark = h.Mark();
  h.core.OnTimer(ViewerTimer::kCommandPoll);
  EXPECT_EQ(h.block.nCmdAck, 5u);
  EXPECT_EQ(h.Traced("", mark), Lines{});
}

}  // namespace
}  // namespace cv
