#include "bridge/keep_alive.h"

#include <optional>
#include <system_error>

#include "bridge/taskbar_guard.h"

namespace cv {

KeepAlive::~KeepAlive() { Stop(); }

bool KeepAlive::Start(ViewerCommandBlock& block, LaunchState& launch, WindowSystemFactory windows,
                      std::chrono::milliseconds period) {
  if (thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = false;
  }
  try {
    thread_ = std::thread(&KeepAlive::Run, this, std::ref(block), std::ref(launch),
                          std::move(windows), period);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void KeepAlive::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void KeepAlive::Run(ViewerCommandBlock& block, LaunchState& launch, WindowSystemFactory windows,
                    std::chrono::milliseconds period) {
  const std::unique_ptr<WindowSystem> windowSystem = windows ? windows() : nullptr;
  std::optional<TaskbarGuard> guard;  // none without a window system
  if (windowSystem) {
    guard.emplace(*windowSystem, launch);
    guard->RecordTaskbarState();
  }

  using Clock = std::chrono::steady_clock;
  Clock::time_point wakeAt = Clock::now() + period;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_until(lock, wakeAt, [this] { return stop_; })) {
    lock.unlock();
    StoreField(block.nHostHeartbeat, LoadField(block.nHostHeartbeat) + 1);
    if (guard) guard->Cycle(LoadField(block.nViewerHeartbeat));
    lock.lock();
    // One beat per period without drift; after a long stall (a suspended
    // machine) go on from now instead of catching up in a burst.
    wakeAt += period;
    const Clock::time_point now = Clock::now();
    if (wakeAt < now) wakeAt = now + period;
  }
}

}  // namespace cv
