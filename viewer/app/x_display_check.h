// Whether the viewer has an X display to run on. Without one Qt's platform
// plugin would abort the process; the viewer says so in one line instead.
#pragma once

namespace cv {

// Connects to the X server named by $DISPLAY and lets go at once. When none
// answers, writes one line to the log and the same line to stderr, and
// returns false.
bool XDisplayReachable();

}  // namespace cv
