// The viewer's settings file read from its place (viewer/core/
// viewer_settings.h); each problem in it is one log line, and a missing
// file gives the defaults.
#pragma once

#include "platform/log_sink.h"
#include "viewer/core/viewer_settings.h"

namespace cv {

ViewerSettings LoadViewerSettings(LogSink& log);

}  // namespace cv
