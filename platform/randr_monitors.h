// Which monitor the viewer covers. RandR lists the monitors of an X screen
// (real outputs, or monitors set with `xrandr --setmonitor`); the choice
// among them is plain code.
#pragma once

#include <vector>

#include "platform/window_system.h"

namespace cv {

struct MonitorInfo {
  WinRect rect;  // root coordinates, device pixels
  bool primary = false;
};

// The primary monitor; else the one holding `near`; else the first; the
// whole screen when there are no monitors.
WinRect ChooseMonitor(const std::vector<MonitorInfo>& monitors, WinPoint near,
                      const WinRect& screen);

}  // namespace cv
