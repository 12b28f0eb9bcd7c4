// The one policy for the display mode, shared by the viewer and the
// library's guard. The viewer switches the CRTC of the monitor it covers;
// before its first switch it marks the mode the CRTC shows, the desktop's,
// on the display, and at every way out it puts that mode back and removes
// the mark. The guard, in another process, puts back every marked mode that
// a viewer which ended without its way out (killed, crashed) left switched.
#pragma once

#include <optional>

#include "platform/display_modes.h"

namespace cv {

class DisplayModeKeeper {
 public:
  explicit DisplayModeKeeper(DisplayModes& modes) : modes_(modes) {}

  // Shows `mode` on `crtc`, which shows `current` now. A CRTC not switched
  // yet gets its mark first, so no switch is ever unmarked; a mark already
  // there (a killed viewer's) is kept as the desktop's mode. A switch back to
  // the desktop's mode is a Restore. False when the display refused: the
  // CRTC shows what it showed.
  bool Switch(CrtcId crtc, ModeId current, ModeId mode);

  // Puts the desktop's mode back and removes the mark; nothing when
  // nothing was switched.
  void Restore();

  // The desktop's mode while another shows.
  const std::optional<ModeMark>& desktop() const { return desktop_; }

  // Shows the marked mode on every marked CRTC and removes the marks.
  // Returns how many it put back.
  static int RestoreMarked(DisplayModes& modes);

 private:
  DisplayModes& modes_;
  std::optional<ModeMark> desktop_;
};

}  // namespace cv
