/*
 * Defines kLogFileName, the log file's name, as a constant string.
 */
#include "channel/write_log.h"

namespace cv {
const char* const kLogFileName = "CinevoViewerJNI.txt";
}  // namespace cv
