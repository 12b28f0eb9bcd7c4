#include "platform/window_system.h"

namespace cv {

namespace {

// Without a display: every lookup finds nothing, every operation does nothing.
class NoDisplayWindowSystem : public WindowSystem {
 public:
  WindowHandle FindWindow(const std::string&, const std::string&) override { return kNoWindow; }
  bool IsWindow(WindowHandle) override { return false; }
  bool IsWindowVisible(WindowHandle) override { return false; }
  void ShowWindow(WindowHandle, int) override {}
  bool GetWindowPlacement(WindowHandle, WINDOWPLACEMENT*) override { return false; }
  bool SetWindowPlacement(WindowHandle, const WINDOWPLACEMENT&) override { return false; }
  void RaiseAndActivate(WindowHandle) override {}
  void DropTopmost(WindowHandle) override {}
  void MovePointer(int, int) override {}
  ScreenSize PrimaryScreenSize() override { return {}; }
};

}  // namespace

std::unique_ptr<WindowSystem> CreateX11WindowSystem() {
  return std::make_unique<NoDisplayWindowSystem>();
}

}  // namespace cv
