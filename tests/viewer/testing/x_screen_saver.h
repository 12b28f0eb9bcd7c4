// The X server's own screen saver, as the tests of keeping the screen on
// look at it.
#pragma once

#include <xcb/xcb.h>

namespace cv::x11test {

// Whether this display can suspend its screen saver (MIT-SCREEN-SAVER 1.1).
bool DisplaySuspendsScreenSaver();

// The screen saver set to come on after one idle second; set back with the
// object.
class XScreenSaver {
 public:
  XScreenSaver();
  ~XScreenSaver();
  XScreenSaver(const XScreenSaver&) = delete;
  XScreenSaver& operator=(const XScreenSaver&) = delete;

  bool On();
  // Turns it off and starts the idle second again.
  void Reset();

 private:
  xcb_connection_t* x11_;
  xcb_window_t root_ = 0;
};

}  // namespace cv::x11test
