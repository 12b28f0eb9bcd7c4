// What the viewer's decisions need of the dialog window: show it over the
// screen, show the on-screen display's frames, run the two timers, end.
// The Qt dialog implements it; tests use a recording fake.
#pragma once

#include <string>

#include "viewer/core/osd_model.h"

namespace cv {

enum class ViewerTimer { kSupervise, kCommandPoll };

inline constexpr int kSuperviseMilliseconds = 1000;
inline constexpr int kCommandPollMilliseconds = 250;

class DialogView {
 public:
  virtual ~DialogView() = default;

  // Offers the About box under this text in the window's menu.
  virtual void AppendAboutMenuEntry(const std::string& text) = 0;
  virtual void SetWindowIcon() = 0;
  // Shows the dialog on top over the whole screen, of this size, and lays
  // the strip out for it.
  virtual void ShowOnTop(int x, int y, int width, int height) = 0;
  virtual void ShowFrame(const OsdFrame& frame) = 0;
  virtual void StartTimer(ViewerTimer timer, int milliseconds) = 0;
  virtual void StopTimer(ViewerTimer timer) = 0;
  // Ends the dialog as accepted (OK).
  virtual void EndDialog() = 0;
};

}  // namespace cv
