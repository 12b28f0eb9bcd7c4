// The on-screen strip: its fonts and layout at start, the player below or
// over it, and the refresh of its texts and progress bar.
#include "channel/command_block_format.h"
#include "viewer/viewer_core.h"
#include "viewer/viewer_ids.h"
#include "viewer/viewer_text.h"

namespace cv {

void ViewerCore::SetUpOsdFonts() {
  const OsdFont title{"Verdana", 700, 0};
  const OsdFont time{"Verdana", 400, 20};
  const OsdFont label{"Verdana", 700, 12};
  view_.SetControlFont(IDC_TITLE, title);
  view_.SetControlFont(IDC_POSITION, time);
  view_.SetControlFont(IDC_DURATION, time);
  view_.SetControlFont(IDC_PREV_LABEL, label);
  view_.SetControlFont(IDC_NEXT_LABEL, label);
}

// Places the strip from nScreenWidth, so SaveAndParkHostWindow must have set it first. At a width
// of 1920 the duration spans 1710 to 1840, the bar 20 to 1840, ending level with it, and the
// labels take the last 45 units.
void ViewerCore::LayOutOsd() {
  const int w = state_.nScreenWidth;
  view_.SetControlText(IDC_PREV_LABEL, "PREV");
  view_.SetControlText(IDC_NEXT_LABEL, "NEXT");
  view_.MoveControl(IDC_TITLE, 170, 0, w - 340, 25);
  view_.MoveControl(IDC_POSITION, 20, 4, 130, 22);
  view_.MoveControl(IDC_DURATION, w - 210, 4, 130, 22);
  view_.MoveControl(IDC_PLAY_PROGRESS, 20, 25, w - 100, 10);
  // A starting range only: UpdateOsd replaces it with the title's length once the player is
  // active.
  view_.SetProgressRange(IDC_PLAY_PROGRESS, 0, 300);
  view_.SetProgressBackground(IDC_PLAY_PROGRESS, kPlayProgressBackground);
  view_.MoveControl(IDC_PREV_LABEL, w - 45, 2, 45, 16);
  view_.MoveControl(IDC_NEXT_LABEL, w - 45, 20, 45, 16);
  ReadStatusBits();
  view_.ShowControl(IDC_DOWNLOAD_PROGRESS, SW_HIDE);
}

// Moves the player's top edge and takes the same amount off its height, so its bottom edge stays
// at the screen's.
void ViewerCore::ShowOsdStrip(bool show) {
  const int y = show ? kOsdStripHeight : 0;
  view_.MoveControl(IDC_PLAYER, 0, y, state_.nScreenWidth, state_.nScreenHeight - y);
}

void ViewerCore::UpdateOsd() {
  std::string suffix;
  // A volume of 40 appends " -40-" to the title line.
  if (state_.bShowVolume) suffix = FormatText(" -%d-", player_.settings().get_volume());
  view_.SetControlText(IDC_TITLE, FieldText(block_.szTitle) + " - " + player_.get_status() + suffix);
  // Title and status are refreshed even without an active player; the times and the bar then keep
  // what they last showed.
  if (!state_.bPlayerActive) return;

  view_.SetProgressRange(IDC_PLAY_PROGRESS, 0, TruncateSeconds(player_.currentMedia().get_duration()));
  const std::string position = player_.controls().get_currentPositionString();
  view_.SetControlText(IDC_POSITION, position);
  view_.SetControlText(IDC_DURATION, player_.currentMedia().get_durationString());
  // Truncated like the range above, so both count whole seconds: 125.9 gives 125.
  view_.SetProgressPos(IDC_PLAY_PROGRESS, TruncateSeconds(player_.controls().get_currentPosition()));
  const int downloaded = player_.network().get_downloadProgress();
  Log(FormatText("CurrentPosition: %s  DownloadProgress: %d%%", position.c_str(), downloaded));
}

}  // namespace cv
