// KeepAliveThread: beats nHostHeartbeat once a period (1000 ms) and feeds
// the taskbar guard each cycle. It waits on the env's clock with a stop
// signal, so Stop() wakes it at once and joins it; under a hand-moved clock
// its cycles run as fast as the test moves the time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bridge/library_state.h"
#include "channel/command_block_format.h"
#include "platform/display_connection.h"
#include "platform/env.h"
#include "platform/log_sink.h"

namespace cv {

// Connects to the display on the thread itself, so that the connection
// belongs to the thread and a slow display never holds up the library's
// load.
using DisplayFactory = std::function<std::unique_ptr<DisplayConnection>()>;

class KeepAlive {
 public:
  KeepAlive() = default;
  ~KeepAlive();  // stops and joins: never left joinable
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

  // Starts the thread over `block`. First it connects to the display
  // (display_link.h); then, every period of `clock`, it adds 1 to
  // nHostHeartbeat, looks after the display's connection and runs one guard
  // cycle on nViewerHeartbeat. The connection's losses and returns go to
  // `log`, naming the display `displayName`. False when the thread could not
  // be started or runs already.
  bool Start(Clock& clock, ViewerCommandBlock& block, LaunchState& launch, DisplayFactory connect,
             std::chrono::milliseconds period = std::chrono::milliseconds(1000),
             LogSink& log = DiscardingLogSink(), std::string displayName = "");

  // Wakes the thread and joins it. Safe when not running, and more than once.
  void Stop();

  bool running() const { return thread_.joinable(); }

  // The thread's name as the system shows it.
  static constexpr const char* kThreadName = "cv-keep-alive";

 private:
  void Run(Clock& clock, ViewerCommandBlock& block, LaunchState& launch, DisplayFactory connect,
           std::chrono::milliseconds period, LogSink& log, std::string displayName);

  StopSignal stop_;
  std::thread thread_;
};

}  // namespace cv
