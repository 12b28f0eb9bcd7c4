#include "bridge/display_link.h"

#include <algorithm>
#include <utility>

namespace cv {

DisplayLink::DisplayLink(WindowSystemFactory connect, Clock& clock, LogSink& log,
                         std::string displayName)
    : connect_(std::move(connect)), clock_(clock), log_(log), displayName_(std::move(displayName)) {
  Connect();
}

void DisplayLink::Maintain() {
  if (windows_ && !windows_->Connected()) {
    // A new connection at once (an X server that restarts fast answers),
    // then the backoff from its start.
    windows_.reset();
    backoff_ = kFirstRetry;
    Connect();
  } else if (!windows_ && clock_.Now() >= nextAttempt_) {
    Connect();
  }
}

void DisplayLink::Connect() {
  if (!connect_) return;
  std::unique_ptr<WindowSystem> made = connect_();
  if (made && made->Connected()) {
    windows_ = std::move(made);
    backoff_ = kFirstRetry;
    if (lossLogged_) LogLine(log_, "X display %s reachable again", displayName_.c_str());
    lossLogged_ = false;
    return;
  }
  nextAttempt_ = clock_.Now() + backoff_;
  backoff_ = std::min(backoff_ * 2, kLongestRetry);
  if (lossLogged_) return;
  lossLogged_ = true;
  LogLine(log_, "X display %s unreachable: the taskbar guard connects again when it answers",
          displayName_.c_str());
}

WindowSystem* DisplayLink::Use() {
  if (!windows_) Connect();
  return windows_.get();
}

WindowHandle DisplayLink::FindWindow(const std::string& className, const std::string& title) {
  WindowSystem* w = Use();
  return w ? w->FindWindow(className, title) : kNoWindow;
}
bool DisplayLink::IsWindow(WindowHandle window) {
  WindowSystem* w = Use();
  return w && w->IsWindow(window);
}
bool DisplayLink::IsWindowVisible(WindowHandle window) {
  WindowSystem* w = Use();
  return w && w->IsWindowVisible(window);
}
void DisplayLink::ShowWindow(WindowHandle window, int showCmd) {
  if (WindowSystem* w = Use()) w->ShowWindow(window, showCmd);
}
bool DisplayLink::GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement) {
  WindowSystem* w = Use();
  return w && w->GetWindowPlacement(window, placement);
}
bool DisplayLink::SetWindowPlacement(WindowHandle window, const WINDOWPLACEMENT& placement) {
  WindowSystem* w = Use();
  return w && w->SetWindowPlacement(window, placement);
}
void DisplayLink::RaiseAndActivate(WindowHandle window) {
  if (WindowSystem* w = Use()) w->RaiseAndActivate(window);
}
void DisplayLink::DropTopmost(WindowHandle window) {
  if (WindowSystem* w = Use()) w->DropTopmost(window);
}
void DisplayLink::MovePointer(int x, int y) {
  if (WindowSystem* w = Use()) w->MovePointer(x, y);
}
ScreenSize DisplayLink::PrimaryScreenSize() {
  WindowSystem* w = Use();
  return w ? w->PrimaryScreenSize() : ScreenSize{};
}
WinRect DisplayLink::PrimaryMonitor(WinPoint near) {
  WindowSystem* w = Use();
  return w ? w->PrimaryMonitor(near) : WinRect{};
}
std::vector<WindowHandle> DisplayLink::FindDesktopPanels() {
  WindowSystem* w = Use();
  return w ? w->FindDesktopPanels() : std::vector<WindowHandle>{};
}
std::vector<WindowHandle> DisplayLink::FindMarkedWindows() {
  WindowSystem* w = Use();
  return w ? w->FindMarkedWindows() : std::vector<WindowHandle>{};
}
void DisplayLink::KeepAboveDesktop(WindowHandle window) {
  if (WindowSystem* w = Use()) w->KeepAboveDesktop(window);
}
DisplayModes* DisplayLink::Modes() {
  WindowSystem* w = Use();
  return w ? w->Modes() : nullptr;
}

}  // namespace cv
