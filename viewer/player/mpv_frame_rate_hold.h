// Each title held before its first frame until the viewer lets it go:
// mpv's "on_preloaded" hook runs once the title is opened and before its
// decoders and video output are set up, and mpv waits there until the hook
// is continued. The title's frame rate is then its container's, read from
// its first video track (mpv chooses the tracks after the hook, so
// container-fps has no value yet); 0 when the title does not tell it.
//
// A held title must be let go before mpv can open another or stop: a new
// URL, a close and the end of mpv let every held title go first, and a
// later `play` for one of them does nothing.
#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace cv {

class MpvFrameRateHold {
 public:
  using Raise = std::function<void(double fps, std::function<void()> play)>;

  MpvFrameRateHold();
  ~MpvFrameRateHold();

  // Registers the hook on the initialised mpv.
  void Attach(mpv_handle* mpv);
  // mpv ends: nothing is held any more, and no `play` reaches it.
  void Detach();
  // Whether `event` was the hook; if so `raise` has had the title's rate
  // and the `play` that lets it go.
  bool OnEvent(const mpv_event& event, const Raise& raise);
  // Lets every held title go.
  void ReleaseAll();

  // The frame rate of the title's first video track; 0 without one.
  static double TitleFrameRate(mpv_handle* mpv);

 private:
  struct State {
    mpv_handle* mpv = nullptr;
    std::set<std::uint64_t> held;
  };
  static void Continue(State& state, std::uint64_t id);

  std::shared_ptr<State> state_;
};

}  // namespace cv
