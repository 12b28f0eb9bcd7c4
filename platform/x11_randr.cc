/*
 * Asks the server for its active monitors and returns their rectangles in root coordinates, each
 * with its primary flag, in the server's order.
 */
#include "platform/x11_randr.h"

#include <xcb/randr.h>

namespace cv {

std::vector<MonitorInfo> ReadRandrMonitors(X11Connection& x) {
  std::vector<MonitorInfo> monitors;
  if (!x.Ok()) return monitors;
  xcb_connection_t* c = x.Xcb();
  XcbPtr<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  // The monitor request needs RandR 1.5, so a server answering 1.4 gives an empty list.
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < 5)) {
    return monitors;
  }
  XcbPtr<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.Root(), 1), nullptr));
  if (!reply) return monitors;
  for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply.get());
       it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* m = it.data;
    if (m->width == 0 || m->height == 0) continue;
    MonitorInfo info;
    // Right and bottom lie just past the last pixel: x 1920 with width 1280 gives right 3200.
    info.rect = {m->x, m->y, m->x + m->width, m->y + m->height};
    info.primary = m->primary != 0;
    monitors.push_back(info);
  }
  return monitors;
}

}  // namespace cv
