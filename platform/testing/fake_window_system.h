// An in-memory window system for tests: a table of windows that the matching
// rules of window_system.h search, a pointer, a screen size, and a record of
// every call in the order made, as readable strings:
//   FindWindow(SunAwtFrame,SageTV Client)  IsWindow(3)  IsWindowVisible(3)
//   ShowWindow(3,0)  GetWindowPlacement(3)  SetWindowPlacement(3,1,1919,980,2719,1580)
//   RaiseAndActivate(3)  DropTopmost(3)  MovePointer(1920,0)  PrimaryScreenSize()
//   PrimaryMonitor(100,50)  FindDesktopPanels()  FindMarkedWindows()  KeepAboveDesktop(4)
// (SetWindowPlacement: window, showCmd, left, top, right, bottom.)
// Every member may be called from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/randr_monitors.h"
#include "platform/window_system.h"

namespace cv {

enum class FakeWindowType { kNormal, kDock };

struct FakeWindow {
  std::string className;  // stands for both WM_CLASS strings
  std::string title;
  bool visible = true;
  FakeWindowType type = FakeWindowType::kNormal;
  bool topmost = false;
  WINDOWPLACEMENT placement;  // showCmd and rcNormalPosition are what matter
  bool marked = false;        // hidden with SW_HIDE while visible, not shown since
};

class FakeWindowSystem : public WindowSystem {
 public:
  FakeWindowSystem() = default;

  // Handles are 1, 2, 3... in the order added and never reused.
  WindowHandle AddWindow(const FakeWindow& window);
  void RemoveWindow(WindowHandle window);
  // A copy of the window's state; nothing when it does not exist.
  std::optional<FakeWindow> Window(WindowHandle window) const;
  void SetVisible(WindowHandle window, bool visible);

  void SetScreenSize(ScreenSize size);
  // RandR's monitors; none: the whole screen is the one monitor.
  void SetMonitors(std::vector<MonitorInfo> monitors);
  WinPoint Pointer() const;
  // The window last raised and activated; kNoWindow before any.
  WindowHandle ActiveWindow() const;

  std::vector<std::string> Calls() const;
  void ClearCalls();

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

 private:
  void Record(std::string call);

  mutable std::mutex mutex_;
  std::map<WindowHandle, FakeWindow> windows_;
  WindowHandle nextHandle_ = 1;
  ScreenSize screen_{1920, 1080};
  std::vector<MonitorInfo> monitors_;
  WinPoint pointer_;
  WindowHandle active_ = kNoWindow;
  std::vector<std::string> calls_;
};

}  // namespace cv
