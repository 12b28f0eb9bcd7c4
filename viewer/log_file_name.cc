/*
 * Gives the name of the viewer's log file as a constant.
 */
#include "channel/write_log.h"

namespace cv {
const char* const kLogFileName = "CinevoViewer.txt";
}  // namespace cv
