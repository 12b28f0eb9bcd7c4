/*
 * Probes the X server with a throwaway connection and, on failure, sends one message to both the
 * log and stderr.
 */
#include "viewer/app/x_display_check.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel/write_log.h"

namespace cv {

bool XDisplayReachable() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  // xcb_connect returns an object even on failure, so it is released on both paths, after its
  // error state has been read.
  xcb_disconnect(connection);
  if (reachable) return true;

  const char* display = std::getenv("DISPLAY");
  const std::string line =
      (display == nullptr || *display == '\0')
          ? std::string("No X display: DISPLAY is not set; CinevoViewer needs an X server")
          : "No X display: cannot open \"" + std::string(display) +
                "\"; CinevoViewer needs an X server";
  WriteLog(line.c_str());
  std::fprintf(stderr, "CinevoViewer: %s\n", line.c_str());
  return false;
}

}  // namespace cv
