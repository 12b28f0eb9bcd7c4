// The remote commands the viewer knows: a dense table over the codes 2..89.
#pragma once

#include <cstdint>

namespace cv {

enum class CommandAction {
  kFastReverse,
  kFastForward,
  kPause,
  kPlay,
  kSkipForward,
  kSkipBack,
  kReopen,
  kVolumeUp,
  kVolumeDown,
  kLogOnly,
  kInfo,
  kPlayPause,
  kStop,
};

struct CommandEntry {
  const char* name;  // also the log line written when it is performed
  CommandAction action;
  // The display effect: ticks for which the on-screen display stays up
  // after the command; 0 leaves the display alone.
  int osdTicks;
};

// The entry of a known code, null for every other value.
const CommandEntry* LookupCommand(std::int32_t code);

}  // namespace cv
