// The keep-alive thread's watch over the desktop panel. The viewer hides the
// panel (and the start button, which X11 does not have) while it plays and
// shows it again when it ends. A viewer that never ticks, or that stops
// ticking without its normal end (killed, crashed), would leave the panel
// hidden; the guard shows again what was visible when the library was
// loaded, once per launch, in the 1002nd silent cycle in a row.
//
// The thread calls Cycle() once a second; tests call it directly.
#pragma once

#include <cstdint>

#include "bridge/library_state.h"
#include "platform/window_system.h"

namespace cv {

class TaskbarGuard {
 public:
  enum class State {
    kIdle,      // no title launched yet: cycles are not counted
    kArmed,     // launched: silent cycles are counted
    kRestored,  // restored for this launch; the next activatePlayer re-arms
  };

  // A restore happens in the cycle whose count, before adding this cycle,
  // is above this.
  static constexpr std::int32_t kSilentCyclesBeforeRestore = 1000;

  TaskbarGuard(WindowSystem& windows, LaunchState& launch);

  // Records whether the panel and the start button are visible now. Called
  // once, when the thread starts, before any title is launched.
  void RecordTaskbarState();

  // Shows the panel and the start button where recorded visible.
  void RestoreTaskbar();

  // One cycle, given the block's nViewerHeartbeat. A cycle is silent when
  // the heartbeat is 0 or has not moved since the previous cycle; a moving
  // heartbeat sets the count back to 0, and so does a new launch after a
  // heartbeat that stopped. Returns true when it restored.
  bool Cycle(std::uint32_t viewerHeartbeat);

  State state() const;
  std::int32_t silent_cycles() const { return nSilentCycles; }
  bool tray_was_visible() const { return bTrayWasVisible; }
  bool start_was_visible() const { return bStartWasVisible; }

 private:
  WindowHandle FindTray();
  WindowHandle FindStart();

  WindowSystem& windows_;
  LaunchState& launch_;
  bool bTrayWasVisible = false;
  bool bStartWasVisible = false;
  std::int32_t nSilentCycles = 0;
  std::uint32_t lastHeartbeat_ = 0;  // nViewerHeartbeat at the previous cycle
  std::uint32_t seenLaunches_ = 0;   // LaunchState::nLaunches at the previous cycle
  bool staleInCount_ = false;        // the count holds cycles of a stopped heartbeat
};

}  // namespace cv
