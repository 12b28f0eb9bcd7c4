/*
 * Picks one rectangle from a list of monitors by rules tried in turn.
 */
#include "platform/randr_monitors.h"

namespace cv {

WinRect ChooseMonitor(const std::vector<MonitorInfo>& monitors, WinPoint near,
                      const WinRect& screen) {
  for (const MonitorInfo& m : monitors) {
    if (m.primary) return m.rect;
  }
  for (const MonitorInfo& m : monitors) {
    // Right and bottom are exclusive: x = 1920 belongs to the monitor starting there.
    if (near.x >= m.rect.left && near.x < m.rect.right && near.y >= m.rect.top &&
        near.y < m.rect.bottom) {
      return m.rect;
    }
  }
  return monitors.empty() ? screen : monitors.front().rect;
}

}  // namespace cv
