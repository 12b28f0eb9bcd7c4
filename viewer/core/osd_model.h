// The on-screen display as a model of its own: whether the strip is up, how
// many ticks it stays up, the volume suffix, the two labels' flags, and the
// frame the view shows. The viewer's decisions change the model; the view
// takes the frame whole.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

// Everything the strip shows at one moment.
struct OsdFrame {
  // The player sits below the strip (true) or covers it (false).
  bool stripShown = true;
  // Title line, position and duration texts and the progress bar; then the
  // two labels. The controls are visible from their creation until the
  // first tick applies the display's state to them.
  bool textsShown = true;
  bool prevShown = true;
  bool nextShown = true;
  std::string title;
  std::string position;
  std::string duration;
  int progressUpper = 300;
  int progressPos = 0;
  bool operator==(const OsdFrame&) const = default;
};

class OsdModel {
 public:
  // The state at dialog start: up, for this many ticks, without the volume.
  void Start(int countdown);
  // Bit 0 of the block's status bits: a previous title; bit 1: a next one.
  void SetStatusBits(std::uint32_t bits);

  // A command's display effect: the strip stays up for this many ticks.
  void KeepUpFor(int ticks) { countdown_ = ticks; }
  void ShowVolume() { showVolume_ = true; }
  bool showVolume() const { return showVolume_; }
  // INFO_KEY: up at once; the controls show at the next tick.
  void ComeUpNow();

  // The tick's decision, in two halves: the countdown has run out...
  bool CountdownRunOut() const { return countdown_ <= 0; }
  // ...and playback runs steadily: down, and true when it went down just
  // now. Otherwise it comes up (or stays up).
  bool GoDown();
  void ComeUp();
  // The end of every tick: one tick less, and the controls follow the
  // display's state.
  void EndTick();

  // The refresh's texts and figures.
  void SetTitle(std::string title) { frame_.title = std::move(title); }
  void SetProgressUpper(int upper) { frame_.progressUpper = upper; }
  void SetPosition(std::string text) { frame_.position = std::move(text); }
  void SetDuration(std::string text) { frame_.duration = std::move(text); }
  void SetProgressPos(int pos) { frame_.progressPos = pos; }

  const OsdFrame& frame() const { return frame_; }
  bool shown() const { return shown_; }
  int countdown() const { return countdown_; }

 private:
  bool shown_ = false;
  int countdown_ = 0;
  bool showVolume_ = false;
  bool showPrev_ = false;
  bool showNext_ = false;
  OsdFrame frame_;
};

}  // namespace cv
