// The keep-alive thread's connection to the X display, kept for the
// library's whole life in the host. The thread makes it at its start; the X
// server may not be up yet (the host started before the desktop) or may end
// and start again. The link notices a failed connection once a cycle and
// makes a new one at once; while that fails it tries again with backoff, a
// second after the failure, then at intervals doubling up to a minute, and
// besides at once whenever the guard needs the display. It logs once per
// loss and once per reconnection.
//
// Every window call goes to the present connection; without one it answers
// as a window system without a display does (nothing found, nothing done).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bridge/keep_alive.h"
#include "platform/env.h"
#include "platform/log_sink.h"
#include "platform/window_system.h"

namespace cv {

class DisplayLink final : public WindowSystem {
 public:
  static constexpr std::chrono::milliseconds kFirstRetry{1000};
  static constexpr std::chrono::milliseconds kLongestRetry{60000};

  // Connects at once. `displayName` names the display in the log lines.
  // Without `connect` (a host without a display) nothing is tried or logged.
  DisplayLink(WindowSystemFactory connect, Clock& clock, LogSink& log, std::string displayName);

  // Once a cycle: notices a failed connection and, when its time has come,
  // connects again.
  void Maintain();

  bool Connected() override { return windows_ != nullptr; }

  WindowHandle FindWindow(const std::string& className, const std::string& title) override;
  bool IsWindow(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;
  void ShowWindow(WindowHandle window, int showCmd) override;
  bool GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement) override;
  bool SetWindowPlacement(WindowHandle window, const WINDOWPLACEMENT& placement) override;
  void RaiseAndActivate(WindowHandle window) override;
  void DropTopmost(WindowHandle window) override;
  void MovePointer(int x, int y) override;
  ScreenSize PrimaryScreenSize() override;
  WinRect PrimaryMonitor(WinPoint near) override;
  std::vector<WindowHandle> FindDesktopPanels() override;
  std::vector<WindowHandle> FindMarkedWindows() override;
  void KeepAboveDesktop(WindowHandle window) override;
  // The present connection's; valid until the next call.
  DisplayModes* Modes() override;

 private:
  // The connection, trying to make one first when there is none.
  WindowSystem* Use();
  // One attempt; on failure the next is due after the present backoff,
  // which then doubles.
  void Connect();

  WindowSystemFactory connect_;
  Clock& clock_;
  LogSink& log_;
  std::string displayName_;
  std::unique_ptr<WindowSystem> windows_;  // null while there is no connection
  bool lossLogged_ = false;                // since the last connection
  std::chrono::milliseconds backoff_ = kFirstRetry;
  Clock::TimePoint nextAttempt_{};
};

}  // namespace cv
