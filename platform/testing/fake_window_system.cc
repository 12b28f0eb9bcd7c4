/*
 * Plays a window system over a map from handle to window state. The calls of the WindowSystem
 * interface write themselves into the call record and then act on the state, all under one mutex,
 * while the test's own setters and getters leave no trace in the record. Searches turn each stored
 * window into the facts that the shared matching rules take, so those rules are not repeated here.
 * Calls on an unknown handle are recorded and otherwise change nothing.
 */
#include "platform/testing/fake_window_system.h"

#include <algorithm>

#include "platform/window_match.h"

namespace cv {

namespace {

// Joins the values with commas: {3, 1, -5} becomes "3,1,-5".
std::string Args(std::initializer_list<long long> values) {
  std::string text;
  for (long long v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

// One class name fills both the instance and the class, and every fake window counts as managed.
TopLevelFacts FactsOf(const FakeWindow& w) {
  TopLevelFacts facts;
  facts.managed = true;
  facts.instance = w.className;
  facts.windowClass = w.className;
  facts.title = w.title;
  facts.normalType = w.type == FakeWindowType::kNormal;
  facts.dockType = w.type == FakeWindowType::kDock;
  return facts;
}

}  // namespace

WindowHandle FakeWindowSystem::AddWindow(const FakeWindow& window) {
  std::lock_guard lock(mutex_);
  // The counter only goes up, so map order is also the order of adding.
  WindowHandle handle = nextHandle_++;
  windows_[handle] = window;
  return handle;
}

void FakeWindowSystem::RemoveWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
  // Without this, ActiveWindow would go on naming a window that is gone.
  if (active_ == window) active_ = kNoWindow;
}

std::optional<FakeWindow> FakeWindowSystem::Window(WindowHandle window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

void FakeWindowSystem::SetVisible(WindowHandle window, bool visible) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  // Leaves the mark alone, unlike ShowWindow, so a test can hide a window without it counting as
  // hidden by SW_HIDE.
  if (it != windows_.end()) it->second.visible = visible;
}

void FakeWindowSystem::SetScreenSize(ScreenSize size) {
  std::lock_guard lock(mutex_);
  screen_ = size;
}

void FakeWindowSystem::SetMonitors(std::vector<MonitorInfo> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

WinPoint FakeWindowSystem::Pointer() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

WindowHandle FakeWindowSystem::ActiveWindow() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::vector<std::string> FakeWindowSystem::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeWindowSystem::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Takes no lock itself: the callers already hold mutex_, which one thread must not lock twice.
void FakeWindowSystem::Record(std::string call) { calls_.push_back(std::move(call)); }

WindowHandle FakeWindowSystem::FindWindow(const std::string& className, const std::string& title) {
  std::lock_guard lock(mutex_);
  Record("FindWindow(" + className + "," + title + ")");
  // The map is ordered by handle, so of several matches the one added first wins.
  for (const auto& [handle, window] : windows_) {
    if (MatchesWindowClass(FactsOf(window), className, title)) return handle;
  }
  return kNoWindow;
}

bool FakeWindowSystem::IsWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Record("IsWindow(" + Args({window}) + ")");
  return windows_.count(window) != 0;
}

bool FakeWindowSystem::IsWindowVisible(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Record("IsWindowVisible(" + Args({window}) + ")");
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.visible;
}

void FakeWindowSystem::ShowWindow(WindowHandle window, int showCmd) {
  std::lock_guard lock(mutex_);
  Record("ShowWindow(" + Args({window, showCmd}) + ")");
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  FakeWindow& w = it->second;
  // Hiding a hidden window leaves its mark as it was; any command other than SW_HIDE shows the
  // window and clears the mark.
  if (showCmd == SW_HIDE) {
    if (w.visible) w.marked = true;  // as on X: only a shown window is hidden and marked
    w.visible = false;
  } else {
    w.visible = true;
    w.marked = false;
  }
}

bool FakeWindowSystem::GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement) {
  std::lock_guard lock(mutex_);
  Record("GetWindowPlacement(" + Args({window}) + ")");
  auto it = windows_.find(window);
  if (it == windows_.end() || placement == nullptr) return false;
  *placement = it->second.placement;
  // Filled in here, so the stored placement need not carry a valid length.
  placement->length = kWindowPlacementLength;
  return true;
}

bool FakeWindowSystem::SetWindowPlacement(WindowHandle window, const WINDOWPLACEMENT& placement) {
  std::lock_guard lock(mutex_);
  const WinRect& r = placement.rcNormalPosition;
  Record("SetWindowPlacement(" +
         Args({window, placement.showCmd, r.left, r.top, r.right, r.bottom}) + ")");
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  // Only stored: neither showCmd nor the rectangle changes whether the window is visible.
  it->second.placement = placement;
  return true;
}

void FakeWindowSystem::RaiseAndActivate(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Record("RaiseAndActivate(" + Args({window}) + ")");
  if (windows_.count(window) != 0) active_ = window;
}

void FakeWindowSystem::DropTopmost(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Record("DropTopmost(" + Args({window}) + ")");
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.topmost = false;
}

void FakeWindowSystem::MovePointer(int x, int y) {
  std::lock_guard lock(mutex_);
  Record("MovePointer(" + Args({x, y}) + ")");
  // Keeps the pointer on the screen: on 1920x1080, (5000, -3) becomes (1919, 0). The inner max
  // keeps the upper bound from falling below 0 for an empty screen, as std::clamp needs low <=
  // high.
  pointer_.x = std::clamp(x, 0, std::max(screen_.width - 1, 0));
  pointer_.y = std::clamp(y, 0, std::max(screen_.height - 1, 0));
}

ScreenSize FakeWindowSystem::PrimaryScreenSize() {
  std::lock_guard lock(mutex_);
  Record("PrimaryScreenSize()");
  return screen_;
}

WinRect FakeWindowSystem::PrimaryMonitor(WinPoint near) {
  std::lock_guard lock(mutex_);
  Record("PrimaryMonitor(" + Args({near.x, near.y}) + ")");
  // The whole screen goes along as the answer for an empty monitor list.
  return ChooseMonitor(monitors_, near, WinRect{0, 0, screen_.width, screen_.height});
}

std::vector<WindowHandle> FakeWindowSystem::FindDesktopPanels() {
  std::lock_guard lock(mutex_);
  Record("FindDesktopPanels()");
  std::vector<WindowHandle> panels;
  for (const auto& [handle, window] : windows_) {
    if (IsDesktopPanel(FactsOf(window))) panels.push_back(handle);
  }
  return panels;
}

std::vector<WindowHandle> FakeWindowSystem::FindMarkedWindows() {
  std::lock_guard lock(mutex_);
  Record("FindMarkedWindows()");
  std::vector<WindowHandle> marked;
  for (const auto& [handle, window] : windows_) {
    if (window.marked) marked.push_back(handle);
  }
  return marked;
}

void FakeWindowSystem::KeepAboveDesktop(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Record("KeepAboveDesktop(" + Args({window}) + ")");
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.topmost = true;
}

}  // namespace cv
