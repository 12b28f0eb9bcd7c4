// The dialog's initialisation: the reply to the host, the fonts and layout
// of the on-screen strip, the host window and the taskbar, the player and
// the two timers.
#include "viewer/viewer_core.h"

#include "channel/command_block.h"
#include "viewer/viewer_ids.h"
#include "viewer/viewer_text.h"

namespace cv {
namespace {

constexpr int kStartCountdown = 8;
// The viewer's own window: WM_CLASS and title (Qt names it after the program).
constexpr const char* kViewerWindowClass = "CinevoViewer";

}  // namespace

void ViewerCore::InitDialog() {
  PostReply(block_, kReplyViewerReady, 0);
  view_.AppendAboutMenuEntry(kAboutMenuText);
  Log("Starting CinevoViewer.exe");
  SetUpOsdFonts();

  state_.nOsdShowCmd = SW_SHOWNORMAL;
  state_.bShowVolume = false;
  state_.nOsdCountdown = kStartCountdown;

  SaveAndParkHostWindow();
  const int width = state_.nScreenWidth;
  const int height = state_.nScreenHeight;
  view_.SetWindowIcon();

  Log("Hiding taskbar and start button");
  HideTaskbarAndStart();

  view_.ShowOnTop(screenLeft_, screenTop_, width, height);
  // Above the panels that cannot be hidden, while the host is active too.
  windows_.KeepAboveDesktop(windows_.FindWindow(kViewerWindowClass, kViewerWindowClass));

  // A player that refuses a call during start-up must not stop the timers
  // from starting: without them nothing would ever end the viewer.
  GuardPlayerStep("start-up", [this] { player_.put_fullScreen(false); });
  view_.MoveControl(IDC_PLAYER, 0, kOsdStripHeight, width, height - kOsdStripHeight);

  const std::string url = FieldText(block_.szUrl);
  Log(FormatText("Title: %s", FieldText(block_.szTitle).c_str()));
  Log(FormatText("URL: %s", url.c_str()));
  GuardPlayerStep("start-up", [this, &url] { player_.put_URL(url); });

  LayOutOsd();

  Log("Start play");
  GuardPlayerStep("start-up", [this] { player_.controls().play(); });

  view_.StartTimer(IDT_SUPERVISE, kSuperviseMilliseconds);
  view_.StartTimer(IDT_COMMAND_POLL, kCommandPollMilliseconds);
  Log("Finished Dialog Init");
}

void ViewerCore::ReadStatusBits() {
  const std::uint32_t bits = LoadField(block_.dwStatusBits);
  state_.bShowPrev = (bits & kStatusShowPrev) != 0;
  state_.bShowNext = (bits & kStatusShowNext) != 0;
}

// Every panel shown now, the start button included (desktop_panels.h).
void ViewerCore::HideTaskbarAndStart() { panels_.HideShown(); }

}  // namespace cv
