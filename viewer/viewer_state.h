// The viewer's process-wide state: what the start-up, the commands and the
// one-second supervision share. One instance lives as long as the dialog.
#pragma once

#include <cstdint>

#include "platform/window_system.h"

namespace cv {

struct ViewerState {
  // The covered monitor's size in layout units, taken at dialog start (the
  // host window's parking has its own state: host_parking.h).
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

  // Taskbar and start button: whether this viewer hid them, and whether they
  // were visible just before.
  bool m_bTaskbarHidden = false;
  bool m_bTaskbarWasVisible = false;
  bool m_bStartHidden = false;
  bool m_bStartWasVisible = false;
};

}  // namespace cv
