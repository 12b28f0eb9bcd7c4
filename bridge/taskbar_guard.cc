#include "bridge/taskbar_guard.h"

#include <limits>

namespace cv {

TaskbarGuard::TaskbarGuard(WindowSystem& windows, LaunchState& launch)
    : windows_(windows), launch_(launch) {}

WindowHandle TaskbarGuard::FindTray() { return windows_.FindWindow("Shell_TrayWnd", ""); }

// The start button: X11 has none, so this finds nothing there.
WindowHandle TaskbarGuard::FindStart() { return windows_.FindWindow("Button", "Start"); }

void TaskbarGuard::RecordTaskbarState() {
  const WindowHandle tray = FindTray();
  if (tray != kNoWindow && windows_.IsWindow(tray)) bTrayWasVisible = windows_.IsWindowVisible(tray);
  const WindowHandle start = FindStart();
  if (start != kNoWindow && windows_.IsWindow(start)) {
    bStartWasVisible = windows_.IsWindowVisible(start);
  }
}

void TaskbarGuard::RestoreTaskbar() {
  const WindowHandle tray = FindTray();
  if (tray != kNoWindow && windows_.IsWindow(tray) && bTrayWasVisible) {
    windows_.ShowWindow(tray, SW_SHOW);
  }
  const WindowHandle start = FindStart();
  if (start != kNoWindow && windows_.IsWindow(start) && bStartWasVisible) {
    windows_.ShowWindow(start, SW_SHOW);
  }
}

bool TaskbarGuard::Cycle(std::uint32_t viewerHeartbeat) {
  // Flags before the launch count: activatePlayer counts first, so a cleared
  // bTaskbarRestored seen here comes with its launch.
  const bool launched = launch_.bPlayerLaunched.load();
  const bool restored = launch_.bTaskbarRestored.load();
  const std::uint32_t launches = launch_.nLaunches.load();

  const bool moving = viewerHeartbeat != lastHeartbeat_;
  lastHeartbeat_ = viewerHeartbeat;
  if (!launched) return false;
  const bool newLaunch = launches != seenLaunches_;
  seenLaunches_ = launches;

  if (viewerHeartbeat != 0 && moving) {
    nSilentCycles = 0;
    staleInCount_ = false;
    return false;
  }
  // Silence after a viewer that had ticked counts from the latest launch on:
  // it must not restore the panel under the viewer the host starts now. A
  // count of cycles that were all zero (no viewer ever ticked) carries over.
  if (newLaunch && staleInCount_) {
    nSilentCycles = 0;
    staleInCount_ = false;
  }
  if (viewerHeartbeat != 0) staleInCount_ = true;

  const std::int32_t before = nSilentCycles;
  if (nSilentCycles < std::numeric_limits<std::int32_t>::max()) ++nSilentCycles;
  if (before <= kSilentCyclesBeforeRestore) return false;
  if (restored) return false;
  RestoreTaskbar();
  launch_.bTaskbarRestored.store(true);
  return true;
}

TaskbarGuard::State TaskbarGuard::state() const {
  if (!launch_.bPlayerLaunched.load()) return State::kIdle;
  return launch_.bTaskbarRestored.load() ? State::kRestored : State::kArmed;
}

}  // namespace cv
