// One mpv and everything bound to it, set up together and ended together.
//
// The constructor creates mpv, sets its options (mpv_options.h) and
// initialises it, then binds the rest to it: the frame-rate hook, the
// log's messages, the output report, the observed properties, the scan and
// last the event pump, which takes mpv's wakeup callback. Members are
// destroyed last to first, so the pump, the scan, the output report's
// listening client and the frame-rate hold are gone before mpv ends: the
// order of the members is the order of teardown.
#pragma once

#include <functional>
#include <string>

#include "viewer/player/mpv_client.h"
#include "viewer/player/mpv_event_pump.h"
#include "viewer/player/mpv_frame_rate_hold.h"
#include "viewer/player/mpv_log.h"
#include "viewer/player/mpv_scan.h"
#include "viewer/player/video_output.h"

namespace cv {

struct MpvScanCalls {
  std::function<void()> reachedStart;
  std::function<void(const std::string&)> failed;
};

class MpvInstance {
 public:
  // Throws PlayerError with the reason when mpv cannot be created or set up.
  // `log` takes the option set-up's lines and starts mpv's messages; `events`
  // gets mpv's events from the first one on. Both outlive the instance.
  MpvInstance(MpvLog& log, MpvEventSink& events, MpvScanCalls scanCalls);
  MpvInstance(const MpvInstance&) = delete;
  MpvInstance& operator=(const MpvInstance&) = delete;

  MpvClient client;
  bool automaticDeinterlacing = true;  // the user's mpv.conf leaves it to the viewer
  MpvFrameRateHold frameRateHold;
  VideoOutputReport outputReport;
  MpvScan scan;
  MpvEventPump pump;
};

}  // namespace cv
