// The one policy for desktop panels, shared by the viewer and the library's
// taskbar guard. The viewer hides every panel shown at its start and, at
// every way out, shows exactly the windows it hid, no other. Hiding marks a
// window on the display (window_system.h) and showing removes the mark, so
// the guard, in another process, shows exactly the windows that a viewer
// which ended without its way out (killed, crashed) left hidden.
//
// Panels: every top-level dock window. A desktop's start button (class
// "Button", title "Start") is one of them only as a dock window: a window of
// that name is not looked up by itself, since any program may name a window
// so, and only the desktop's own panels are ever hidden.
#pragma once

#include <vector>

#include "platform/window_system.h"

namespace cv {

class DesktopPanels {
 public:
  explicit DesktopPanels(WindowSystem& windows) : windows_(windows) {}

  // Hides every panel that is shown now. Returns how many it hid.
  int HideShown();

  // Shows again exactly the windows HideShown hid, those that still exist,
  // once; later calls do nothing.
  void ShowHidden();

  const std::vector<WindowHandle>& hidden() const { return hidden_; }

  // Shows every window that carries the mark. Returns how many.
  static int ShowMarked(WindowSystem& windows);

 private:
  WindowSystem& windows_;
  std::vector<WindowHandle> hidden_;
};

}  // namespace cv
