// The keep-alive thread's watch over the desktop panels. The viewer hides
// the panels while it plays, marks each on the display, and shows them again
// (removing the marks) at every way out of its own (desktop_panels.h). A
// viewer that stops ticking without that way out (killed, crashed, stuck
// before its first tick) leaves them hidden: once its heartbeat has stood
// still for 10 cycles after a launch, the guard shows exactly the marked
// windows, once per stillness. After a normal end nothing is marked, and
// the restore finds nothing to show. The display mode a viewer switched is
// marked the same way (platform/display_mode_keeper.h) and comes back in the
// same restore.
//
// The thread calls Cycle() once a second; tests call it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "bridge/library_state.h"
#include "platform/display_connection.h"

namespace cv {

// Where the guard reaches the display when it restores: the present
// connection (display_link.h), null while there is none.
using DisplaySource = std::function<std::shared_ptr<DisplayConnection>()>;

class TaskbarGuard {
 public:
  // The restore happens in the cycle that makes this many still cycles in a
  // row: a live viewer ticks every second, so ten seconds without a change
  // mean that none runs.
  static constexpr std::int32_t kStillCyclesBeforeRestore = 10;

  TaskbarGuard(DisplaySource display, LaunchState& launch);

  // Puts back every display mode a viewer marked, and shows every window a
  // viewer marked as hidden. Returns how many windows; none without a
  // display.
  int RestoreTaskbar();

  // One cycle, given the block's nViewerHeartbeat. A cycle is still when the
  // heartbeat has not changed since the previous cycle; any change (a tick,
  // or a new viewer zeroing it) and any new launch start the count afresh.
  // Returns true when it restored.
  bool Cycle(std::uint32_t viewerHeartbeat);

  std::int32_t still_cycles() const { return nStillCycles; }

 private:
  DisplaySource display_;
  LaunchState& launch_;
  std::int32_t nStillCycles = 0;
  std::uint32_t lastHeartbeat_ = 0;  // nViewerHeartbeat at the previous cycle
  std::uint32_t seenLaunches_ = 0;   // LaunchState::nLaunches at the previous cycle
};

}  // namespace cv
