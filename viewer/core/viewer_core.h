// The viewer's decisions: dialog start-up, the commands, the one-second
// supervision and every way out. Plain code over the player, the window
// system, the dialog view and the command block, with its state in small
// models (the on-screen display, the start detector, the heartbeat
// watchdog), so tests drive it tick by tick and read typed frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "channel/command_block_format.h"
#include "platform/desktop_panels.h"
#include "platform/log_sink.h"
#include "platform/window_system.h"
#include "viewer/core/dialog_view.h"
#include "viewer/core/heartbeat_watchdog.h"
#include "viewer/core/host_parking.h"
#include "viewer/core/osd_model.h"
#include "viewer/core/player.h"
#include "viewer/core/refresh_match.h"
#include "viewer/core/start_detector.h"
#include "viewer/core/viewer_state.h"

namespace cv {

// Writes each line with WriteLog.
LogSink& DefaultLogSink();

class ViewerCore {
 public:
  ViewerCore(Player& player, WindowSystem& windows, DialogView& view, ViewerCommandBlock& block,
             LogSink& log = DefaultLogSink());

  // The dialog's initialisation (the controls themselves come with the
  // dialog's construction).
  void InitDialog();

  // The display's refresh matched to each title; before InitDialog. Without
  // it the display's mode is never touched.
  void SetRefreshMatch(RefreshMatch* refresh) { refresh_ = refresh; }

  // The timers' handlers. A player failure is logged as one line and ends
  // the command there, or the player's part of the supervision tick: the
  // tick's heartbeat and watchdog run whatever the player does.
  void OnTimer(ViewerTimer timer);

  // The player's PlayStateChange event.
  void OnPlayStateChange(int newState);

  // Performs one command. Player failures propagate to the caller.
  void HandleHostCommand(int code, int arg);

  // STOP_KEY, the lost heartbeat and the termination signals.
  void EndPlayback();

  // SIGTERM, SIGINT, SIGHUP: the way out of EndPlayback, once; ignored when
  // the dialog is already ending.
  void OnTerminationSignal(int signalNumber);

  // Runs as the dialog goes, on every way out: shows again exactly the
  // panels this viewer hid (the start button among them) and puts the
  // desktop's display mode back. Runs only once.
  void DestroyWindow();

  // The host window's parking, raising and restoring.
  void SaveAndParkHostWindow();
  void RaiseHostWindow();
  void RestoreHostWindow();

  const OsdModel& osd() const { return osd_; }
  const StartDetector& start() const { return start_; }
  const HeartbeatWatchdog& watchdog() const { return watchdog_; }
  bool paused() const { return bPaused_; }
  const HostParking& host() const { return host_; }
  const DesktopPanels& panels() const { return panels_; }
  ViewerState& state() { return state_; }
  const ViewerState& state() const { return state_; }

 private:
  // Hands the display's frame to the view when it has changed; on the way
  // out of every handler, also when a player call failed on the way.
  class FramePresenter {
   public:
    explicit FramePresenter(ViewerCore& core) : core_(core) {}
    ~FramePresenter() { core_.PresentFrame(); }
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

   private:
    ViewerCore& core_;
  };
  void PresentFrame();

  void Log(const std::string& line) { log_.Line(line.c_str()); }
  void LogPlayerFailure(const char* where, const PlayerError& error);
  // Runs one player step; a failure is logged and the caller goes on.
  void GuardPlayerStep(const char* where, const std::function<void()>& step);

  void PollCommands();
  void SuperviseTick();
  // The tick's player part: start detection, the refresh, the display's
  // decision and the position's write-back.
  void SupervisePlayback();
  void RefreshOsd();
  void HideTaskbarAndStart();
  void ReadStatusBits();
  void RelativeSeek(double delta);
  void StepVolume(int delta);
  void Reopen();

  Player& player_;
  WindowSystem& windows_;
  DialogView& view_;
  ViewerCommandBlock& block_;
  LogSink& log_;
  ViewerState state_;
  OsdModel osd_;
  StartDetector start_;
  HeartbeatWatchdog watchdog_;
  // The viewer's own memory of the last pause or play key; the player's
  // state is not consulted.
  bool bPaused_ = false;
  DesktopPanels panels_{windows_};
  HostParking host_{windows_};
  RefreshMatch* refresh_ = nullptr;
  WinRect monitor_;     // the covered monitor, root coordinates
  int screenLeft_ = 0;  // the covered monitor's corner, in layout units
  int screenTop_ = 0;
  bool dialogEnding_ = false;
  std::optional<OsdFrame> shownFrame_;
};

}  // namespace cv
