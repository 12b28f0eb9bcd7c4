// The viewer's decisions: dialog start-up, the command table, the one-second
// supervision, the on-screen display and every way out. Plain code over the
// player, the window system, the dialog view and the command block, so tests
// drive it tick by tick.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "channel/command_block_format.h"
#include "platform/desktop_panels.h"
#include "platform/window_system.h"
#include "viewer/dialog_view.h"
#include "viewer/host_parking.h"
#include "viewer/player.h"
#include "viewer/viewer_state.h"

namespace cv {

// One finished log line; the program writes it with WriteLog.
using LogSink = std::function<void(const std::string&)>;
LogSink DefaultLogSink();

class ViewerCore {
 public:
  ViewerCore(Player& player, WindowSystem& windows, DialogView& view, ViewerCommandBlock& block,
             LogSink log = DefaultLogSink());

  // The dialog's initialisation, steps 2 to 18 (step 1, the controls, is
  // the dialog's own construction).
  void InitDialog();

  // The timer message handler: IDT_COMMAND_POLL polls the block,
  // IDT_SUPERVISE runs the supervision tick, other ids do nothing. A player
  // failure ends the handler at that point and is logged as one line.
  void OnTimer(int id);

  // The player's PlayStateChange event.
  void OnPlayStateChange(int newState);

  // Performs one command. Player failures propagate to the caller.
  void HandleHostCommand(int code, int arg);
  void PollCommands();
  void SuperviseTick();

  void UpdateOsd();
  void ShowOsdStrip(bool show);

  void SaveAndParkHostWindow();
  void RaiseHostWindow();
  void RestoreHostWindow();
  // STOP_KEY, the lost heartbeat and the termination signals.
  void EndPlayback();

  // SIGTERM, SIGINT, SIGHUP: the way out of EndPlayback, once; ignored when
  // the dialog is already ending.
  void OnTerminationSignal(int signalNumber);

  // Runs as the dialog goes, on every way out: shows again exactly the
  // panels this viewer hid (the start button among them). Runs only once.
  void DestroyWindow();

  const HostParking& host() const { return host_; }
  const DesktopPanels& panels() const { return panels_; }
  ViewerState& state() { return state_; }
  const ViewerState& state() const { return state_; }

 private:
  void Log(const std::string& line) { log_(line); }
  void LogPlayerFailure(const char* where, const PlayerError& error);
  // Runs one player step; a failure is logged and the caller goes on.
  void GuardPlayerStep(const char* where, const std::function<void()>& step);

  void SetUpOsdFonts();
  void LayOutOsd();
  void HideTaskbarAndStart();
  void ReadStatusBits();
  void RelativeSeek(double delta);
  void StepVolume(int delta);
  void Reopen();

  Player& player_;
  WindowSystem& windows_;
  DialogView& view_;
  ViewerCommandBlock& block_;
  LogSink log_;
  ViewerState state_;
  DesktopPanels panels_{windows_};
  HostParking host_{windows_};
  int screenLeft_ = 0;  // the covered monitor's corner, in layout units
  int screenTop_ = 0;
  bool dialogEnding_ = false;
};

}  // namespace cv
