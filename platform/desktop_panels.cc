/*
 * Hides the dock panels on show and later shows them again. The handles pass from HideShown to
 * ShowHidden in hidden_, while ShowMarked needs no instance and goes by the marks alone.
 */
#include "platform/desktop_panels.h"

#include <algorithm>

namespace cv {

int DesktopPanels::HideShown() {
  int count = 0;
  for (const WindowHandle panel : windows_.FindDesktopPanels()) {
    if (std::find(hidden_.begin(), hidden_.end(), panel) != hidden_.end()) continue;
    if (!windows_.IsWindow(panel) || !windows_.IsWindowVisible(panel)) continue;
    windows_.ShowWindow(panel, SW_HIDE);
    hidden_.push_back(panel);
    ++count;
  }
  return count;
}

void DesktopPanels::ShowHidden() {
  std::vector<WindowHandle> hidden;
  // Emptying hidden_ first makes a repeated call find nothing to show.
  hidden.swap(hidden_);
  for (const WindowHandle panel : hidden) {
    if (windows_.IsWindow(panel)) windows_.ShowWindow(panel, SW_SHOW);
  }
}

int DesktopPanels::ShowMarked(WindowSystem& windows) {
  int count = 0;
  for (const WindowHandle window : windows.FindMarkedWindows()) {
    windows.ShowWindow(window, SW_SHOW);
    ++count;
  }
  return count;
}

}  // namespace cv
