// Scanning at five times normal speed. Forward plays at speed 5. Backward
// pauses and steps back by seeks on a timer: playing backward in mpv keeps
// a large backward cache and decodes every GOP in reverse, far too costly
// for a scan. Both are silent, as scans are, and the mute state from before
// the scan comes back at its end. Only scans change mpv's mute, which
// starts off, so the scan knows it without asking mpv.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "viewer/player/mpv_client.h"
#include "viewer/player/mpv_play_state.h"

namespace cv {

class MpvScan : public QObject {
 public:
  static constexpr double kSpeed = 5.0;
  static constexpr int kStepMs = 200;

  // reachedStart runs (from the timer) when a backward scan arrives at 0,
  // after the scan has ended; failed runs with mpv's words when a step is
  // refused, after the scan has ended as far as mpv let it.
  MpvScan(MpvClient& mpv, std::function<void()> reachedStart,
          std::function<void(const std::string&)> failed);

  void StartForward();
  void StartBackward(double from);
  // Back to speed 1 and the earlier mute state; the pause state is the
  // caller's. Does nothing when no scan runs.
  void End();
  // A seek during a backward scan continues the scan from there.
  void MovedTo(double position);

 private:
  // Where a backward scan at `position` goes next; <= 0 means the start.
  static double NextBackwardStep(double position);

  void Silence();
  void Step();

  MpvClient& mpv_;
  std::function<void()> reachedStart_;
  std::function<void(const std::string&)> failed_;
  QTimer timer_;
  ScanMode mode_ = ScanMode::kNone;
  bool muted_ = false;
  bool mutedBefore_ = false;
  double position_ = 0;
};

}  // namespace cv
