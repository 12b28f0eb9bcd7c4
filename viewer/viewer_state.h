// The viewer's process-wide state: what the start-up, the commands and the
// one-second supervision share. One instance lives as long as the dialog.
#pragma once

#include <cstdint>

#include "platform/window_system.h"

namespace cv {

struct ViewerState {
  // The covered monitor's size in layout units, taken at dialog start.
  int nScreenWidth = 0;
  int nScreenHeight = 0;

  // Playback has been seen playing on two ticks in a row.
  bool bPlayerActive = false;
  int nLastPlayState = 0;

  // On-screen display.
  int nOsdShowCmd = SW_HIDE;
  int nOsdCountdown = 0;
  bool bShowVolume = false;
  bool bPaused = false;
  bool bShowPrev = false;
  bool bShowNext = false;

  // Host heartbeat watchdog.
  std::uint32_t nLastHostHeartbeat = 0;
  int nMissedHeartbeats = 0;
  // The panels this viewer hid and the host's parking have their own state
  // (desktop_panels.h, host_parking.h).
};

}  // namespace cv
