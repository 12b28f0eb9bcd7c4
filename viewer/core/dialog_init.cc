// The dialog's initialisation: the reply to the host, the on-screen
// display's start state, the host window and the taskbar, the dialog over
// the screen, the player and the two timers.
#include "viewer/core/viewer_core.h"

#include "channel/command_block.h"
#include "viewer/core/viewer_look.h"
#include "viewer/core/viewer_text.h"

namespace cv {
namespace {

constexpr int kStartCountdown = 8;
// The viewer's own window: WM_CLASS and title (Qt names it after the program).
constexpr const char* kViewerWindowClass = "CinevoViewer";

}  // namespace

void ViewerCore::InitDialog() {
  FramePresenter present(*this);
  PostReply(block_, kReplyViewerReady, 0);
  view_.AppendAboutMenuEntry(kAboutMenuText);
  Log("Starting CinevoViewer.exe");
  osd_.Start(kStartCountdown);

  SaveAndParkHostWindow();
  if (refresh_) {
    refresh_->SetMonitor(monitor_);
    player_.SetFrameRateHandler([this](double fps, std::function<void()> play) {
      refresh_->OnFrameRate(fps, std::move(play));
    });
  }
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
  // The player's window is in place before it gets its media.
  PresentFrame();

  const std::string url = FieldText(block_.szUrl);
  Log(FormatText("Title: %s", FieldText(block_.szTitle).c_str()));
  Log(FormatText("URL: %s", url.c_str()));
  GuardPlayerStep("start-up", [this, &url] { player_.put_URL(url); });

  ReadStatusBits();

  Log("Start play");
  GuardPlayerStep("start-up", [this] { player_.controls().play(); });

  view_.StartTimer(ViewerTimer::kSupervise, kSuperviseMilliseconds);
  view_.StartTimer(ViewerTimer::kCommandPoll, kCommandPollMilliseconds);
  Log("Finished Dialog Init");
}

void ViewerCore::ReadStatusBits() { osd_.SetStatusBits(LoadField(block_.dwStatusBits)); }

// Every panel shown now, the start button included (desktop_panels.h).
void ViewerCore::HideTaskbarAndStart() { panels_.HideShown(); }

}  // namespace cv
