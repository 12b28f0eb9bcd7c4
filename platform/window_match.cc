/*
 * Decides from window facts already read, without asking the display, which lookups a window
 * answers.
 */
#include "platform/window_match.h"

namespace cv {

bool MatchesWindowClass(const TopLevelFacts& facts, const std::string& className,
                        const std::string& title) {
  if (facts.title != title) return false;
  // Otherwise an empty name would equal the empty WM_CLASS of a window without one.
  if (className.empty()) return false;
  if (facts.instance == className || facts.windowClass == className) return true;
  return className == "SunAwtFrame" && facts.managed && facts.normalType;
}

bool IsDesktopPanel(const TopLevelFacts& facts) { return facts.dockType; }

}  // namespace cv
