// The host's main window while the viewer plays: found by its title, its
// placement saved, parked at the covered monitor's bottom right edge, raised
// and activated every second (so it keeps the keyboard: remote keys typed
// into it reach the host), and given its placement back at the end. Its own
// state; plain code over the window system.
#pragma once

#include "platform/window_system.h"

namespace cv {

class HostParking {
 public:
  // At most a strip this high (and one pixel wide) of the parked window
  // lies on the monitor; the viewer's window covers it.
  static constexpr int kParkedStripHeight = 100;

  explicit HostParking(WindowSystem& windows) : windows_(windows) {}

  // Looks the host window up ("SageTV Client", else "SageTV") and saves its
  // placement.
  void Save();
  // Moves the saved normal rectangle, size kept, so that its top left corner
  // is at (right − 1, bottom − 100) of `monitor` (device pixels), applies it
  // and raises the window. Nothing without a placement read by Save.
  void Park(const WinRect& monitor);
  // Looks the host window up again and raises and activates it.
  void Raise();
  // Drops a topmost state and puts the saved placement back (only one that
  // was really read: a window that showed up later keeps where it is).
  void Restore();

  // The middle of the saved rectangle: where to look for the host's monitor.
  WinPoint SavedCentre() const;

  WindowHandle hHostWnd() const { return hHostWnd_; }
  const WINDOWPLACEMENT& wpHostSaved() const { return wpHostSaved_; }
  const WINDOWPLACEMENT& wpHostParked() const { return wpHostParked_; }
  bool placement_saved() const { return bHostPlacementSaved_; }

 private:
  WindowHandle FindHostWindow();

  WindowSystem& windows_;
  WindowHandle hHostWnd_ = kNoWindow;  // as last looked up
  WINDOWPLACEMENT wpHostSaved_{};
  WINDOWPLACEMENT wpHostParked_{};
  bool bHostPlacementSaved_ = false;
};

}  // namespace cv
