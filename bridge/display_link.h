// The keep-alive thread's connection to the X display, kept for the
// library's whole life in the host. The thread makes it at its start; the X
// server may not be up yet (the host started before the desktop) or may end
// and start again. The link notices a failed connection once a cycle and
// makes a new one at once; while that fails it tries again with backoff, a
// second after the failure, then at intervals doubling up to a minute, and
// besides at once whenever the guard needs the display. It logs once per
// loss and once per reconnection.
//
// The link hands out the present connection itself, shared: one taken
// before a loss stays a valid object after the link has let it go, and
// answers as a connection without a display does (nothing found, nothing
// done).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "bridge/keep_alive.h"
#include "platform/display_connection.h"
#include "platform/env.h"
#include "platform/log_sink.h"

namespace cv {

class DisplayLink {
 public:
  static constexpr std::chrono::milliseconds kFirstRetry{1000};
  static constexpr std::chrono::milliseconds kLongestRetry{60000};

  // Connects at once. `displayName` names the display in the log lines.
  // Without `connect` (a host without a display) nothing is tried or logged.
  DisplayLink(DisplayFactory connect, Clock& clock, LogSink& log, std::string displayName);
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Once a cycle: notices a failed connection and, when its time has come,
  // connects again.
  void Maintain();

  bool Connected() const { return display_ != nullptr; }

  // The present connection, trying to make one first when there is none;
  // null while the display does not answer.
  std::shared_ptr<DisplayConnection> Use();

 private:
  // One attempt; on failure the next is due after the present backoff,
  // which then doubles.
  void Connect();

  DisplayFactory connect_;
  Clock& clock_;
  LogSink& log_;
  std::string displayName_;
  std::shared_ptr<DisplayConnection> display_;  // null while there is no connection
  bool lossLogged_ = false;                     // since the last connection
  std::chrono::milliseconds backoff_ = kFirstRetry;
  Clock::TimePoint nextAttempt_{};
};

}  // namespace cv
