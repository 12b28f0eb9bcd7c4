// KeepAliveThread: beats nHostHeartbeat once a period (1000 ms) and feeds
// the taskbar guard each cycle. It sleeps on a condition variable, so Stop()
// wakes it at once and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "bridge/library_state.h"
#include "channel/command_block_format.h"
#include "platform/window_system.h"

namespace cv {

// Makes the window system on the thread itself, so that its display
// connection belongs to the thread and a slow display never holds up the
// library's load.
using WindowSystemFactory = std::function<std::unique_ptr<WindowSystem>()>;

class KeepAlive {
 public:
  KeepAlive() = default;
  ~KeepAlive();  // stops and joins: never left joinable
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

  // Starts the thread over `block`. First it records the panel's
  // visibility; then, every period, it adds 1 to nHostHeartbeat and runs one
  // guard cycle on nViewerHeartbeat. False when the thread could not be
  // started or runs already.
  bool Start(ViewerCommandBlock& block, LaunchState& launch, WindowSystemFactory windows,
             std::chrono::milliseconds period = std::chrono::milliseconds(1000));

  // Wakes the thread and joins it. Safe when not running, and more than once.
  void Stop();

  bool running() const { return thread_.joinable(); }

 private:
  void Run(ViewerCommandBlock& block, LaunchState& launch, WindowSystemFactory windows,
           std::chrono::milliseconds period);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace cv
