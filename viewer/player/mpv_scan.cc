/*
 * Drives mpv's speed, pause and mute for a scan in either direction. A forward scan runs by itself
 * once these are set; a backward one lives on the timer, whose ticks move position_ back and seek
 * mpv there. Both starts call Silence before setting mode_, because Silence reads the old mode to
 * keep the mute state from before the first scan.
 */
#include "viewer/player/mpv_scan.h"

#include <charconv>

#include "viewer/core/player.h"

namespace cv {

MpvScan::MpvScan(MpvClient& mpv, std::function<void()> reachedStart,
                 std::function<void(const std::string&)> failed)
    : mpv_(mpv), reachedStart_(std::move(reachedStart)), failed_(std::move(failed)) {
  timer_.setInterval(kStepMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

// One step is 5.0 * 200 / 1000 = 1 second: from 1.5 the scan goes to 0.5, then to -0.5, which Step
// takes as the start.
double MpvScan::NextBackwardStep(double position) { return position - kSpeed * kStepMs / 1000.0; }

void MpvScan::Silence() {
  if (mode_ != ScanMode::kNone) return;
  mutedBefore_ = muted_;
  mpv_.SetFlag("mute", true);
  muted_ = true;
}

void MpvScan::StartForward() {
  timer_.stop();
  Silence();
  mode_ = ScanMode::kForward;
  mpv_.SetDouble("speed", kSpeed);
  mpv_.SetFlag("pause", false);
}

void MpvScan::StartBackward(double from) {
  Silence();
  mode_ = ScanMode::kReverse;
  mpv_.SetDouble("speed", 1.0);
  mpv_.SetFlag("pause", true);
  position_ = from;
  timer_.start();
}

void MpvScan::End() {
  if (mode_ == ScanMode::kNone) return;
  timer_.stop();
  // Set before the calls to mpv, so that if one of them throws, the scan still counts as ended.
  mode_ = ScanMode::kNone;
  mpv_.SetDouble("speed", 1.0);
  mpv_.SetFlag("mute", mutedBefore_);
  muted_ = mutedBefore_;
}

void MpvScan::MovedTo(double position) { position_ = position; }

void MpvScan::Step() {
  // Runs from Qt's loop: nothing may be thrown out of here.
  try {
    position_ = NextBackwardStep(position_);
    if (position_ <= 0) {
      mpv_.Command({"seek", "0", "absolute+exact"});
      End();
      if (reachedStart_) reachedStart_();
      return;
    }
    // Keyframe seeks are cheap; the scan position itself moves evenly, so
    // the picture follows at 5x on average whatever the keyframe distance.
    char target[32];
    *std::to_chars(target, target + sizeof target - 1, position_).ptr = '\0';
    mpv_.Command({"seek", target, "absolute+keyframes"});
  } catch (const PlayerError& error) {
    std::string why = error.what();
    // End may throw too; its words join the first error, so failed_ gets both in one call.
    try {
      End();
    } catch (const PlayerError& alsoEnd) {
      why += std::string("; ending the scan: ") + alsoEnd.what();
    }
    if (failed_) failed_(why);
  }
}

}  // namespace cv
