// One connection to a display and the two interfaces over it: the windows
// (window_system.h) and the display modes (display_modes.h). Each goes to
// whoever needs it on its own; both live as long as the connection.
#pragma once

#include <memory>

#include "platform/display_modes.h"
#include "platform/window_system.h"

namespace cv {

class DisplayConnection {
 public:
  virtual ~DisplayConnection() = default;

  virtual WindowSystem& Windows() = 0;
  virtual DisplayModes& Modes() = 0;

  // The display answers: false without a display and once the connection to
  // it has failed (the X server ended). Such a connection stays unusable
  // (its windows find nothing, its modes none), and a new one must be made
  // to reach the display again.
  virtual bool Connected() = 0;
};

// The X display of $DISPLAY. Without a display every lookup finds nothing
// and every operation does nothing; never null. Each holds a connection of
// its own; the calls on its windows and its modes are serialised by one
// lock, so any thread may make them.
std::unique_ptr<DisplayConnection> ConnectX11Display();

}  // namespace cv
