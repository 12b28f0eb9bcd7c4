#include "viewer/player/screen_on_ways.h"

#include "viewer/player/desktop_inhibit.h"
#include "viewer/player/portal_inhibit.h"
#include "viewer/player/session_bus_thread.h"
#include "viewer/player/x_screen_saver_way.h"

namespace cv {

std::vector<std::unique_ptr<ScreenOnWay>> ScreenOnWays(const ToplevelWindow& toplevel) {
  // One thread for the calls of all three; it ends with the last of them.
  auto thread = std::make_shared<SessionBusThread>();
  std::vector<std::unique_ptr<ScreenOnWay>> ways;
  ways.push_back(FreedesktopScreenSaverWay(thread));
  ways.push_back(GnomeSessionManagerWay(thread, toplevel));
  ways.push_back(PortalInhibitWay(thread, toplevel));
  ways.push_back(std::make_unique<XScreenSaverWay>());
  return ways;
}

}  // namespace cv
