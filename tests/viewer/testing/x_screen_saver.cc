/*
 * Talks to the X server over its own xcb connection to shorten, query and reset the built-in
 * screen saver. The version check stands alone and opens a connection just for itself, while an
 * XScreenSaver keeps one from construction to destruction.
 */
#include "tests/viewer/testing/x_screen_saver.h"

#include <xcb/screensaver.h>

#include <cstdlib>

namespace cv::x11test {

bool DisplaySuspendsScreenSaver() {
  xcb_connection_t* x11 = xcb_connect(nullptr, nullptr);
  bool suspends = false;
  if (!xcb_connection_has_error(x11)) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x11, &xcb_screensaver_id);
    if (extension && extension->present) {
      auto* version = xcb_screensaver_query_version_reply(
          x11, xcb_screensaver_query_version(x11, 1, 1), nullptr);
      // Accepts 1.1, 1.2 or 2.0 but not 1.0; a missing reply counts as no.
      suspends =
          version && (version->server_major_version > 1 ||
                      (version->server_major_version == 1 && version->server_minor_version >= 1));
      std::free(version);
    }
  }
  xcb_disconnect(x11);
  return suspends;
}

XScreenSaver::XScreenSaver() : x11_(xcb_connect(nullptr, nullptr)) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(x11_)).data->root;
  // Timeout 1 second, interval 0. The destructor's -1 values ask for the server's defaults, not
  // the values found here.
  xcb_set_screen_saver(x11_, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
  xcb_flush(x11_);
}

XScreenSaver::~XScreenSaver() {
  xcb_set_screen_saver(x11_, -1, -1, XCB_BLANKING_DEFAULT, XCB_EXPOSURES_DEFAULT);
  xcb_force_screen_saver(x11_, XCB_SCREEN_SAVER_RESET);
  xcb_disconnect(x11_);
}

bool XScreenSaver::On() {
  auto* info =
      xcb_screensaver_query_info_reply(x11_, xcb_screensaver_query_info(x11_, root_), nullptr);
  // A failed query reads as off.
  const bool on = info && info->state == XCB_SCREENSAVER_STATE_ON;
  std::free(info);
  return on;
}

void XScreenSaver::Reset() {
  xcb_force_screen_saver(x11_, XCB_SCREEN_SAVER_RESET);
  // xcb buffers requests, so without the flush the reset could sit unsent.
  xcb_flush(x11_);
}

}  // namespace cv::x11test
