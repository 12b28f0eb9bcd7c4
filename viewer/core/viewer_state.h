// The covered monitor's size; the rest of the viewer's state lives in its
// small models (OsdModel, StartDetector, HeartbeatWatchdog, DesktopPanels,
// HostParking).
#pragma once

#include "platform/window_system.h"

namespace cv {

struct ViewerState {
  // The covered monitor's size in layout units, taken at dialog start.
  int nScreenWidth = 0;
  int nScreenHeight = 0;

  // The panels this viewer hid and the host's parking have their own state
  // (desktop_panels.h, host_parking.h).
};

}  // namespace cv
