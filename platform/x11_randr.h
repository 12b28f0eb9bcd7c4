// The monitors of an X screen through RandR 1.5 (xcb-randr); empty when the
// server has no RandR or lists none.
#pragma once

#include <vector>

#include "platform/randr_monitors.h"
#include "platform/x11_connection.h"

namespace cv {

std::vector<MonitorInfo> ReadRandrMonitors(X11Connection& x);

}  // namespace cv
