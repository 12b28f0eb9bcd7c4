// The dialog's initialisation, the host window and the taskbar, and the
// ways out, against the fake player, fake windows and a fake dialog view.
#include <gtest/gtest.h>

#include "tests/viewer/viewer_harness.h"
#include "viewer/viewer_ids.h"

namespace cv {
namespace {

using Lines = std::vector<std::string>;

WINDOWPLACEMENT Placement(int left, int top, int right, int bottom) {
  WINDOWPLACEMENT placement;
  placement.length = kWindowPlacementLength;
  placement.showCmd = SW_SHOWNORMAL;
  placement.rcNormalPosition = {left, top, right, bottom};
  return placement;
}

struct StartupHarness : ViewerHarness {
  StartupHarness() {
    SetUrl("file:///films/a.mkv");
    SetTitle("A Film");
    block.dwStatusBits = 1;
    block.nCmdCode = 7;
    block.nCmdArg = 9;
    panel = windows.AddWindow({"tint2", "", true, FakeWindowType::kDock, false, {}});
    host = windows.AddWindow({"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false,
                              Placement(100, 50, 900, 650)});
  }
  WindowHandle panel = kNoWindow;
  WindowHandle host = kNoWindow;
};

TEST(Startup, StepsInOrder) {
  StartupHarness h;
  h.core.InitDialog();
  const Lines expected = {
      "view: AppendAboutMenuEntry(&About CinevoViewer...)",
      "log: Starting CinevoViewer.exe",
      "view: SetControlFont(1006,Verdana,700,0)",
      "view: SetControlFont(1011,Verdana,400,20)",
      "view: SetControlFont(1010,Verdana,400,20)",
      "view: SetControlFont(1013,Verdana,700,12)",
      "view: SetControlFont(1014,Verdana,700,12)",
      "windows: FindWindow(SunAwtFrame,SageTV Client)",
      "windows: GetWindowPlacement(2)",
      "windows: PrimaryMonitor(500,350)",
      "windows: SetWindowPlacement(2,1,1919,980,2719,1580)",
      "windows: RaiseAndActivate(2)",
      "view: SetWindowIcon",
      "log: Hiding taskbar and start button",
      "windows: FindDesktopPanels()",
      "windows: FindWindow(Button,Start)",
      "windows: IsWindow(1)",
      "windows: IsWindowVisible(1)",
      "windows: ShowWindow(1,0)",
      "view: ShowOnTop(0,0,1920,1080)",
      "windows: FindWindow(CinevoViewer,CinevoViewer)",
      "windows: KeepAboveDesktop(0)",
      "player: put_fullScreen(false)",
      "view: MoveControl(1002,0,45,1920,1035)",
      "log: Title: A Film",
      "log: URL: file:///films/a.mkv",
      "player: put_URL(file:///films/a.mkv)",
      "view: SetControlText(1013,PREV)",
      "view: SetControlText(1014,NEXT)",
      "view: MoveControl(1006,170,0,1580,25)",
      "view: MoveControl(1011,20,4,130,22)",
      "view: MoveControl(1010,1710,4,130,22)",
      "view: MoveControl(1009,20,25,1820,10)",
      "view: SetProgressRange(1009,0,300)",
      "view: SetProgressBackground(1009,3932160)",
      "view: MoveControl(1013,1875,2,45,16)",
      "view: MoveControl(1014,1875,20,45,16)",
      "view: ShowControl(1012,0)",
      "log: Start play",
      "player: controls.play",
      "view: StartTimer(1,1000)",
      "view: StartTimer(2,250)",
      "log: Finished Dialog Init",
  };
  EXPECT_EQ(h.trace, expected);

  EXPECT_EQ(h.block.nReplyCode, 2);
  EXPECT_EQ(h.block.nReplyArg, 0);
  const ViewerState& s = h.core.state();
  EXPECT_EQ(s.nOsdShowCmd, SW_SHOWNORMAL);
  EXPECT_EQ(s.nOsdCountdown, 8);
  EXPECT_FALSE(s.bShowVolume);
  EXPECT_TRUE(s.bShowPrev);
  EXPECT_FALSE(s.bShowNext);
  EXPECT_EQ(h.core.host().wpHostSaved().length, 44u);
  EXPECT_EQ(h.core.host().wpHostSaved().rcNormalPosition, (WinRect{100, 50, 900, 650}));
  EXPECT_EQ(h.windows.Window(h.host)->placement.rcNormalPosition, (WinRect{1919, 980, 2719, 1580}));
  EXPECT_FALSE(h.windows.Window(h.panel)->visible);
  EXPECT_EQ(h.windows.Pointer(), (WinPoint{0, 0})) << "the pointer is hidden over the viewer, not moved";
}

TEST(Startup, PrefersSageTVClientAndFallsBackToSageTV) {
  struct Case {
    std::vector<const char*> titles;
    int found;  // index into titles + 1; 0: none
  } cases[] = {{{"SageTV", "SageTV Client"}, 2}, {{"SageTV"}, 1}, {{"SageTV Clients", "Sage"}, 0}};
  for (const Case& c : cases) {
    ViewerHarness h;
    for (const char* title : c.titles) {
      h.windows.AddWindow({"SunAwtFrame", title, true, FakeWindowType::kNormal, false, Placement(0, 0, 10, 10)});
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
    const WindowHandle host = h.windows.AddWindow(
        {"SunAwtFrame", "SageTV", true, FakeWindowType::kNormal, false,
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
            (Lines{"log: STOP_KEY", "view: StopTimer(1)", "view: StopTimer(2)", "player: controls.stop",
                   "player: close", "windows: DropTopmost(2)", "windows: SetWindowPlacement(2,1,100,50,900,650)",
                   "view: EndDialog(1)"}));
  EXPECT_FALSE(h.core.state().bPlayerActive);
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
  EXPECT_EQ(h.core.state().nScreenWidth, 1920);
  EXPECT_EQ(h.view.controls[IDC_TITLE].width, 1580) << "layout still from the screen's size";

  // A host window that shows up later is raised from then on...
  const WindowHandle late = h.windows.AddWindow(
      {"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false, Placement(5, 5, 50, 50)});
  h.block.nHostHeartbeat = 1;
  h.core.OnTimer(IDT_SUPERVISE);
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
  EXPECT_EQ(h.view.endResult, IDOK);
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
  EXPECT_EQ(h.player.Actions(), (Lines{"put_fullScreen(false)", "put_URL(file:///films/a.mkv)", "controls.play",
                                       "controls.stop", "close"}));
  EXPECT_EQ(h.view.endResult, IDOK);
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
  h.core.OnTimer(IDT_COMMAND_POLL);
  EXPECT_EQ(h.block.nCmdAck, 5u);
  EXPECT_EQ(h.Traced("", mark), Lines{});
}

}  // namespace
}  // namespace cv
