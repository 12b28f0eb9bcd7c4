/*
 * Counts the cycles since a launch in which the viewer's heartbeat stood still, and at the tenth
 * puts back the marked display modes and then the marked windows, both through one connection
 * fetched for that restore.
 */
#include "bridge/taskbar_guard.h"

#include <limits>
#include <utility>

#include "platform/desktop_panels.h"
#include "platform/display_mode_keeper.h"

namespace cv {

TaskbarGuard::TaskbarGuard(DisplaySource display, LaunchState& launch)
    : display_(std::move(display)), launch_(launch) {}

int TaskbarGuard::RestoreTaskbar() {
  const std::shared_ptr<DisplayConnection> display = display_();
  if (!display) return 0;
  DisplayModeKeeper::RestoreMarked(display->Modes());
  return DesktopPanels::ShowMarked(display->Windows());
}

bool TaskbarGuard::Cycle(std::uint32_t viewerHeartbeat) {
  const bool launched = launch_.bPlayerLaunched.load();
  const std::uint32_t launches = launch_.nLaunches.load();
  const bool changed = viewerHeartbeat != lastHeartbeat_;
  // Noted even before a launch, so that an earlier change does not pass for a tick afterwards.
  lastHeartbeat_ = viewerHeartbeat;
  if (!launched) return false;
  const bool newLaunch = launches != seenLaunches_;
  seenLaunches_ = launches;

  if (changed) {
    nStillCycles = 0;
    return false;
  }
  if (newLaunch) nStillCycles = 0;  // the host starts a viewer now: count from here
  if (nStillCycles < std::numeric_limits<std::int32_t>::max()) ++nStillCycles;
  // Equality makes the restore come once: the eleventh still cycle counts 11, and the cap above
  // keeps the count from wrapping back to 10.
  if (nStillCycles != kStillCyclesBeforeRestore) return false;
  RestoreTaskbar();
  return true;
}

}  // namespace cv
