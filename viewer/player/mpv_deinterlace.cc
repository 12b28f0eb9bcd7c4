/*
 * Switches mpv's deinterlace flag as events arrive: on when playback restarts with an interlaced
 * frame, off when the next file starts.
 */
#include "viewer/player/mpv_deinterlace.h"

#include <exception>

#include "viewer/player/mpv_client.h"

namespace cv {

void MpvDeinterlace::OnEvent(MpvClient& mpv, const mpv_event& event) {
  if (!automatic_) return;
  try {
    if (event.event_id == MPV_EVENT_START_FILE && switchedOn_) {
      mpv.SetFlag("deinterlace", false);
      // Cleared after SetFlag, so if that throws, the next file start tries again.
      switchedOn_ = false;
    } else if (event.event_id == MPV_EVENT_PLAYBACK_RESTART && !switchedOn_ &&
               mpv.GetFlag("video-frame-info/interlaced")) {
      mpv.SetFlag("deinterlace", true);
      switchedOn_ = true;
      log_.Line("Deinterlacing: the video's frames are interlaced");
    }
  } catch (const std::exception& error) {
    LogLine(log_, "Deinterlacing: %s", error.what());
  }
}

}  // namespace cv
