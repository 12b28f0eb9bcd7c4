// The watchdog on the host's heartbeat: the host moves its counter in the
// block about once a second; a counter that stands still on too many ticks
// in a row means the host is gone.
#pragma once

#include <cstdint>

namespace cv {

class HeartbeatWatchdog {
 public:
  enum class Verdict {
    kBeating,  // the counter moved since the last tick
    kMissed,   // it stands still, not yet for too long
    kLost,     // it has stood still for too many ticks in a row
  };

  // One tick, with the counter as it stands now. It starts from 0, so a
  // counter that never moves from 0 is missed from the first tick on.
  Verdict Tick(std::uint32_t hostHeartbeat);

  int missed() const { return missed_; }

 private:
  static constexpr int kMaxMissed = 8;
  std::uint32_t lastSeen_ = 0;
  int missed_ = 0;
};

}  // namespace cv
