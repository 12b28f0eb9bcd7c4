#include "platform/display_mode_keeper.h"

namespace cv {

bool DisplayModeKeeper::Switch(CrtcId crtc, ModeId current, ModeId mode) {
  if (desktop_ && desktop_->crtc != crtc) Restore();
  // A mark left by a viewer that ended without its way out, and not yet put
  // back by the guard, holds the desktop's mode: the CRTC shows the old
  // title's.
  if (!desktop_) {
    for (const ModeMark& mark : modes_.Marks()) {
      if (mark.crtc == crtc) desktop_ = mark;
    }
  }
  if (desktop_ && desktop_->mode == mode) {
    Restore();
    return true;
  }
  if (mode == current) return true;
  const bool marked = desktop_.has_value();
  if (!marked && !modes_.SetMark({crtc, current})) return false;
  if (!modes_.SetMode(crtc, mode)) {
    if (!marked) modes_.RemoveMark(crtc);
    return false;
  }
  if (!marked) desktop_ = ModeMark{crtc, current};
  return true;
}

void DisplayModeKeeper::Restore() {
  if (!desktop_) return;
  // The mark stays when the mode cannot be put back, for the guard to try.
  if (modes_.SetMode(desktop_->crtc, desktop_->mode)) modes_.RemoveMark(desktop_->crtc);
  desktop_.reset();
}

int DisplayModeKeeper::RestoreMarked(DisplayModes& modes) {
  int restored = 0;
  for (const ModeMark& mark : modes.Marks()) {
    if (!modes.SetMode(mark.crtc, mark.mode)) continue;
    modes.RemoveMark(mark.crtc);
    ++restored;
  }
  return restored;
}

}  // namespace cv
