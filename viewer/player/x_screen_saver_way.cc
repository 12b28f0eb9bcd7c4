/*
 * Suspends the X server's screen saver over a connection opened by the first Hold. Hold calls its
 * answer before it returns, with nothing on success or with the reason for failure. The first
 * check's verdict is kept for later calls, and x11_ stays set only if that verdict was good.
 */
#include "viewer/player/x_screen_saver_way.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace cv {

XScreenSaverWay::~XScreenSaverWay() {
  if (x11_) xcb_disconnect(x11_);
}

void XScreenSaverWay::Hold(Answer answered) {
  if (std::optional<std::string> why = Unusable()) {
    answered(*why);
    return;
  }
  Suspend(true);
  answered(std::nullopt);
}

// The request is on its way once flushed: there is nothing to wait for.
void XScreenSaverWay::Release(bool /*wait*/) { Suspend(false); }

std::optional<std::string> XScreenSaverWay::Unusable() {
  if (unusable_) return *unusable_;
  x11_ = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, so the error is asked for here and the object
  // is still disconnected below.
  if (xcb_connection_has_error(x11_)) {
    unusable_ = "no X display";
  } else {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(x11_, &xcb_screensaver_id);
    xcb_screensaver_query_version_reply_t* version =
        extension && extension->present
            ? xcb_screensaver_query_version_reply(x11_, xcb_screensaver_query_version(x11_, 1, 1),
                                                  nullptr)
            : nullptr;
    // Suspend came with version 1.1 of the extension.
    const bool suspends =
        version && (version->server_major_version > 1 ||
                    (version->server_major_version == 1 && version->server_minor_version >= 1));
    std::free(version);
    if (suspends) {
      // Checked and usable: the outer optional is set, the inner one empty. Assigning std::nullopt
      // would mean "not checked yet".
      unusable_ = std::optional<std::string>();
      return std::nullopt;
    }
    unusable_ = "the X server cannot suspend its screen saver (MIT-SCREEN-SAVER 1.1 missing)";
  }
  xcb_disconnect(x11_);
  x11_ = nullptr;
  return *unusable_;
}

void XScreenSaverWay::Suspend(bool on) {
  if (!x11_) return;
  xcb_screensaver_suspend(x11_, on ? 1 : 0);
  xcb_flush(x11_);
}

}  // namespace cv
