// The refresh of the on-screen display: the title line with the player's
// status, and once playback is active the times, the progress bar and the
// progress log line. Each text goes into the frame as soon as it is read,
// so a player call that fails leaves the rest of the refresh undone.
#include "viewer/core/viewer_core.h"
#include "viewer/core/viewer_text.h"

namespace cv {

void ViewerCore::RefreshOsd() {
  std::string suffix;
  if (osd_.showVolume()) suffix = FormatText(" -%d-", player_.settings().get_volume());
  osd_.SetTitle(FieldText(block_.szTitle) + " - " + player_.get_status() + suffix);
  if (!start_.active()) return;

  osd_.SetProgressUpper(TruncateSeconds(player_.currentMedia().get_duration()));
  const std::string position = player_.controls().get_currentPositionString();
  osd_.SetPosition(position);
  osd_.SetDuration(player_.currentMedia().get_durationString());
  osd_.SetProgressPos(TruncateSeconds(player_.controls().get_currentPosition()));
  const int downloaded = player_.network().get_downloadProgress();
  Log(FormatText("CurrentPosition: %s  DownloadProgress: %d%%", position.c_str(), downloaded));
}

}  // namespace cv
