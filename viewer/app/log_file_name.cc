#include "channel/write_log.h"

namespace cv {
namespace {
// The viewer's log, named before main() runs.
[[maybe_unused]] const bool kLogNamed = (SetLogFileName("CinevoViewer.txt"), true);
}  // namespace
}  // namespace cv
