// Interlaced video (broadcast recordings: MPEG-2 or H.264 1080i/576i in
// transport streams) is deinterlaced, progressive video is left alone at no
// cost. When a title has started (and after each seek) the frame on the
// screen tells whether it is flagged interlaced; if so mpv's deinterlacing
// goes on for the rest of that title: mpv picks the deinterlacer that suits
// the frames (the GPU's own for hardware-decoded ones, a software one
// otherwise). A new title starts without it. A filter in the chain from the
// start would instead cost every progressive title its zero-copy hardware
// decoding.
//
// Off when the user's mpv.conf chooses deinterlacing itself.
#pragma once

#include <mpv/client.h>

#include "platform/log_sink.h"

namespace cv {

class MpvClient;

class MpvDeinterlace {
 public:
  explicit MpvDeinterlace(LogSink& log) : log_(log) {}

  void set_automatic(bool automatic) { automatic_ = automatic; }
  // Every event of mpv passes through here.
  void OnEvent(MpvClient& mpv, const mpv_event& event);

 private:
  LogSink& log_;
  bool automatic_ = true;
  bool switchedOn_ = false;  // for the current title
};

}  // namespace cv
