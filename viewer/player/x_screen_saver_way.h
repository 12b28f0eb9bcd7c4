// Keeping the screen on through the X server's own screen saver: suspended
// (with the server's power saving) through the MIT-SCREEN-SAVER extension,
// version 1.1, on a connection of its own. The server ends the suspension
// when that connection closes, also when the process dies.
#pragma once

#include <optional>
#include <string>

#include "viewer/core/screen_on.h"

struct xcb_connection_t;

namespace cv {

class XScreenSaverWay final : public ScreenOnWay {
 public:
  XScreenSaverWay() = default;
  ~XScreenSaverWay() override;
  XScreenSaverWay(const XScreenSaverWay&) = delete;
  XScreenSaverWay& operator=(const XScreenSaverWay&) = delete;

  std::string Name() const override { return "the X server's screen saver"; }
  void Hold(Answer answered) override;
  void AwaitAnswer() override {}
  void Release(bool wait) override;

 private:
  // Nothing when the display can suspend its screen saver, else why not.
  std::optional<std::string> Unusable();
  void Suspend(bool on);

  xcb_connection_t* x11_ = nullptr;
  std::optional<std::optional<std::string>> unusable_;
};

}  // namespace cv
