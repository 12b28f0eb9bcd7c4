// The handler boundaries (timer, player event), the command poll and the
// ways out of the dialog, and the host window's parking.
#include "viewer/core/viewer_core.h"

#include "channel/command_block.h"
#include "channel/write_log.h"
#include "viewer/core/play_state_names.h"
#include "viewer/core/screen_geometry.h"
#include "viewer/core/viewer_text.h"

namespace cv {

LogSink& DefaultLogSink() {
  static FunctionLogSink sink(&WriteLog);
  return sink;
}

ViewerCore::ViewerCore(Player& player, WindowSystem& windows, DialogView& view,
                       ViewerCommandBlock& block, LogSink& log)
    : player_(player), windows_(windows), view_(view), block_(block), log_(log) {}

void ViewerCore::LogPlayerFailure(const char* where, const PlayerError& error) {
  Log(FormatText("Player call failed in %s: %s", where, error.what()));
}

void ViewerCore::GuardPlayerStep(const char* where, const std::function<void()>& step) {
  try {
    step();
  } catch (const PlayerError& error) {
    LogPlayerFailure(where, error);
  }
}

void ViewerCore::PresentFrame() {
  if (shownFrame_ == osd_.frame()) return;
  shownFrame_ = osd_.frame();
  view_.ShowFrame(*shownFrame_);
}

void ViewerCore::OnTimer(ViewerTimer timer) {
  FramePresenter present(*this);
  if (timer == ViewerTimer::kCommandPoll) {
    GuardPlayerStep("command", [this] { PollCommands(); });
  } else {
    SuperviseTick();  // guards its player part itself
  }
}

void ViewerCore::PollCommands() {
  std::int32_t code = 0;
  std::int32_t arg = 0;
  if (PollCommand(block_, &code, &arg)) HandleHostCommand(code, arg);
}

void ViewerCore::OnPlayStateChange(int newState) {
  // A title that could not be opened shows nothing: the desktop's mode
  // comes back while the viewer waits for the next key.
  if (newState == kPlayStateReady && refresh_) refresh_->Restore();
  try {
    const std::string status = player_.get_status();
    if (const PlayStateNames* names = NamesOfPlayState(newState)) {
      Log(FormatText("PlayState(%d) %s (%s)", newState, names->logWord, status.c_str()));
    } else {
      Log(FormatText("PlayState(%d) Unknown (%s)", newState, status.c_str()));
    }
  } catch (const PlayerError& error) {
    LogPlayerFailure("PlayStateChange", error);
  }
}

void ViewerCore::EndPlayback() {
  dialogEnding_ = true;
  start_.Deactivate();
  view_.StopTimer(ViewerTimer::kSupervise);
  view_.StopTimer(ViewerTimer::kCommandPoll);
  // A player that refuses to stop must not keep the viewer (and the hidden
  // panel) alive: the way out goes on regardless.
  GuardPlayerStep("stop", [this] { player_.controls().stop(); });
  GuardPlayerStep("close", [this] { player_.close(); });
  RestoreHostWindow();
  view_.EndDialog();
}

void ViewerCore::OnTerminationSignal(int signalNumber) {
  if (dialogEnding_) return;
  Log(FormatText("Ending on signal %d", signalNumber));
  EndPlayback();
}

void ViewerCore::DestroyWindow() {
  dialogEnding_ = true;
  // Exactly the panels this viewer hid, once.
  panels_.ShowHidden();
  if (refresh_) {
    player_.SetFrameRateHandler(nullptr);
    refresh_->Restore();
    refresh_ = nullptr;
  }
}

// The screen the viewer covers and the host window's parking, at dialog
// start; the host's raise every second and its placement back at the end.
void ViewerCore::SaveAndParkHostWindow() {
  host_.Save();
  // The monitor to cover: the primary one, else the one the host is on.
  const WinRect monitor = windows_.PrimaryMonitor(host_.SavedCentre());
  monitor_ = monitor;
  const LayoutRect screen = ToLayoutUnits(monitor, LayoutScale());
  screenLeft_ = screen.left;
  screenTop_ = screen.top;
  state_.nScreenWidth = screen.width;
  state_.nScreenHeight = screen.height;
  host_.Park(monitor);
}

void ViewerCore::RaiseHostWindow() { host_.Raise(); }

void ViewerCore::RestoreHostWindow() { host_.Restore(); }

}  // namespace cv
