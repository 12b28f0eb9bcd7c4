#include "bridge/keep_alive.h"

#include <pthread.h>

#include <system_error>

#include "bridge/display_link.h"
#include "bridge/taskbar_guard.h"

namespace cv {

KeepAlive::~KeepAlive() { Stop(); }

bool KeepAlive::Start(Clock& clock, ViewerCommandBlock& block, LaunchState& launch,
                      DisplayFactory connect, std::chrono::milliseconds period, LogSink& log,
                      std::string displayName) {
  if (thread_.joinable()) return false;
  stop_.Clear();
  try {
    thread_ = std::thread(&KeepAlive::Run, this, std::ref(clock), std::ref(block), std::ref(launch),
                          std::move(connect), period, std::ref(log), std::move(displayName));
  } catch (const std::system_error&) {
    return false;
  }
  // Named before Start returns, so the thread can be told apart among the
  // host's own (ps -L, /proc/<pid>/task/*/comm) from the moment it runs.
  pthread_setname_np(thread_.native_handle(), kThreadName);
  return true;
}

void KeepAlive::Stop() {
  stop_.Raise();
  if (thread_.joinable()) thread_.join();
}

void KeepAlive::Run(Clock& clock, ViewerCommandBlock& block, LaunchState& launch,
                    DisplayFactory connect, std::chrono::milliseconds period, LogSink& log,
                    std::string displayName) {
  DisplayLink display(std::move(connect), clock, log, std::move(displayName));
  TaskbarGuard guard([&display] { return display.Use(); }, launch);

  Clock::TimePoint wakeAt = clock.Now() + period;
  while (clock.WaitUntil(wakeAt, stop_)) {
    StoreField(block.nHostHeartbeat, LoadField(block.nHostHeartbeat) + 1);
    display.Maintain();
    guard.Cycle(LoadField(block.nViewerHeartbeat));
    // One beat per period without drift; after a long stall (a suspended
    // machine) go on from now instead of catching up in a burst.
    wakeAt += period;
    const Clock::TimePoint now = clock.Now();
    if (wakeAt < now) wakeAt = now + period;
  }
}

}  // namespace cv
