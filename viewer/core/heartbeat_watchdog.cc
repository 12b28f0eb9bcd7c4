/*
 * Counts ticks in a row without a change; any change, even a wrap to 0, resets the count.
 */
#include "viewer/core/heartbeat_watchdog.h"

namespace cv {

HeartbeatWatchdog::Verdict HeartbeatWatchdog::Tick(std::uint32_t hostHeartbeat) {
  if (hostHeartbeat != lastSeen_) {
    lastSeen_ = hostHeartbeat;
    missed_ = 0;
    return Verdict::kBeating;
  }
  ++missed_;
  // Eight misses still give kMissed, the ninth kLost.
  return missed_ > kMaxMissed ? Verdict::kLost : Verdict::kMissed;
}

}  // namespace cv
