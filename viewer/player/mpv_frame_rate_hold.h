// Each title held before its first frame until the viewer lets it go:
// mpv's "on_preloaded" hook runs once the title is opened and before its
// decoders and video output are set up, and mpv waits there until the hook
// is continued. The title's frame rate is then its container's, read from
// its first video track (mpv chooses the tracks after the hook, so
// container-fps has no value yet); 0 when the title does not tell it.
//
// A held title must be let go before mpv can open another or stop: a new
// URL, a close and the end of the hold let every held title go first, and a
// later `play` for one of them does nothing.
#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "viewer/player/mpv_client.h"

namespace cv {

// A title at the hook: its frame rate, and what lets it go (once; a no-op
// once the hold has let it go or has ended).
struct HeldTitle {
  double fps = 0;
  std::function<void()> play;
};

class MpvFrameRateHold {
 public:
  // Registers the hook on the initialised mpv, which outlives the hold.
  explicit MpvFrameRateHold(MpvClient& mpv);
  // Lets every held title go.
  ~MpvFrameRateHold();
  MpvFrameRateHold(const MpvFrameRateHold&) = delete;
  MpvFrameRateHold& operator=(const MpvFrameRateHold&) = delete;

  // The held title when `event` is the hook; it waits until its `play`.
  std::optional<HeldTitle> OnEvent(const mpv_event& event);
  // Lets every held title go.
  void ReleaseAll();

  // The frame rate of the title's first video track; 0 without one.
  static double TitleFrameRate(MpvClient& mpv);

 private:
  struct State {
    mpv_handle* mpv = nullptr;
    std::set<std::uint64_t> held;
  };
  static void Continue(State& state, std::uint64_t id);

  MpvClient& mpv_;
  std::shared_ptr<State> state_;
};

}  // namespace cv
