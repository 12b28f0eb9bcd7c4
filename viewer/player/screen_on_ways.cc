#include "viewer/player/screen_on_ways.h"

#include "viewer/player/x_screen_saver_way.h"

namespace cv {

std::vector<std::unique_ptr<ScreenOnWay>> ScreenOnWays(const ToplevelWindow& toplevel) {
  std::vector<std::unique_ptr<ScreenOnWay>> ways;
  ways.push_back(FreedesktopScreenSaverWay());
  ways.push_back(GnomeSessionManagerWay(toplevel));
  ways.push_back(PortalInhibitWay(toplevel));
  ways.push_back(std::make_unique<XScreenSaverWay>());
  return ways;
}

}  // namespace cv
