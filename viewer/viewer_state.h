// The host window and the desktop panel as the viewer found them at start,
// and the screen's size; the rest of the viewer's state lives in its small
// models (OsdModel, StartDetector, HeartbeatWatchdog).
#pragma once

#include "platform/window_system.h"

namespace cv {

struct ViewerState {
  // Host window and screen, taken at dialog start.
  WindowHandle hHostWnd = kNoWindow;
  WINDOWPLACEMENT wpHostSaved{};
  WINDOWPLACEMENT wpHostParked{};
  // A placement was really read at start; only then is it ever put back.
  bool bHostPlacementSaved = false;
  int nScreenWidth = 0;
  int nScreenHeight = 0;

  // Taskbar and start button: whether this viewer hid them, and whether they
  // were visible just before.
  bool m_bTaskbarHidden = false;
  bool m_bTaskbarWasVisible = false;
  bool m_bStartHidden = false;
  bool m_bStartWasVisible = false;
};

}  // namespace cv
