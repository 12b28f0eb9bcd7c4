/*
 * Keeps the display's state apart from the frame to be shown: commands change the state, and
 * EndTick copies it to the text and label flags.
 */
#include "viewer/core/osd_model.h"

#include <climits>

#include "channel/command_block_format.h"

namespace cv {

void OsdModel::Start(int countdown) {
  shown_ = true;
  showVolume_ = false;
  countdown_ = countdown;
  frame_.stripShown = true;
}

void OsdModel::SetStatusBits(std::uint32_t bits) {
  showPrev_ = (bits & kStatusShowPrev) != 0;
  showNext_ = (bits & kStatusShowNext) != 0;
}

void OsdModel::ComeUpNow() {
  shown_ = true;
  frame_.stripShown = true;
}

// Forgets the volume too, so the suffix is gone when the strip next comes up.
bool OsdModel::GoDown() {
  if (!shown_) return false;
  shown_ = false;
  showVolume_ = false;
  frame_.stripShown = false;
  return true;
}

void OsdModel::ComeUp() {
  if (shown_) return;
  shown_ = true;
  frame_.stripShown = true;
}

// After Start(8), the eighth call brings the countdown to 0 and CountdownRunOut turns true.
void OsdModel::EndTick() {
  // No floor: only whether it has run out counts.
  if (countdown_ > INT_MIN) --countdown_;
  frame_.textsShown = shown_;
  frame_.prevShown = shown_ && showPrev_;
  frame_.nextShown = shown_ && showNext_;
}

}  // namespace cv
