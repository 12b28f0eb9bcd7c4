// The display's refresh matched to each title (display-refresh=match): once
// the player knows a title's frame rate, and before the title's first frame
// shows, the title waits while the covered monitor's CRTC switches to the
// mode that suits the rate (platform/refresh_choice.h) and the display
// settles (display-refresh-delay); then it plays. A rate that no mode
// suits, or a display without modes to switch, costs one log line and the
// title plays at once. The desktop's mode comes back with Restore, which
// the viewer calls at every way out (platform/display_mode_keeper.h: the
// mode is marked on the display for the library's guard meanwhile).
#pragma once

#include <functional>

#include "platform/display_mode_keeper.h"
#include "platform/display_modes.h"
#include "platform/log_sink.h"
#include "viewer/core/viewer_settings.h"

namespace cv {

// The wait for the display to settle: one pending step at a time, run on
// the viewer's thread. The app runs it on a Qt timer; tests run it when
// they choose.
class SettleTimer {
 public:
  virtual ~SettleTimer() = default;
  // Runs `then` once after `milliseconds`; replaces a pending step.
  virtual void Start(int milliseconds, std::function<void()> then) = 0;
  // Drops the pending step, if any.
  virtual void Cancel() = 0;
};

class RefreshMatch {
 public:
  // A display without modes to switch finds no CRTC in `modes`.
  RefreshMatch(const ViewerSettings& settings, DisplayModes& modes, SettleTimer& settle,
               LogSink& log);
  ~RefreshMatch();
  RefreshMatch(const RefreshMatch&) = delete;
  RefreshMatch& operator=(const RefreshMatch&) = delete;

  // The monitor the viewer covers, in root coordinates.
  void SetMonitor(const WinRect& monitor) { monitor_ = monitor; }

  // A title's frame rate is known (0: the title does not tell it) and its
  // first frame waits for `play`, which runs exactly once: at once, after
  // the switch and the delay, or at Restore. A title that still waits when
  // the next one's rate arrives is let go first.
  void OnFrameRate(double fps, std::function<void()> play);

  // Puts the desktop's mode back and lets a waiting title go on.
  void Restore();

  bool waiting() const { return static_cast<bool>(waiting_); }

 private:
  void Release();
  // The mode to show for `fps` on `crtc`; 0 to leave it.
  ModeId Target(double fps, const CrtcModes& crtc);

  ViewerSettings settings_;
  DisplayModes& modes_;
  DisplayModeKeeper keeper_;
  SettleTimer& settle_;
  LogSink& log_;
  WinRect monitor_;
  std::function<void()> waiting_;
};

}  // namespace cv
