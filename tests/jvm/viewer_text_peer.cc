// The viewer's side of the JVM text test (jni_text_test.py): maps the
// command block named by CINEVO_BLOCK_NAME as the viewer does, runs the
// viewer's start-up and one tick over it with a fake player, fake windows
// and a fake view, and writes the viewer's log "CinevoViewer.txt" into the
// current folder. Prints two lines: the hex of the URL the player was given
// and of the on-screen display's title line. Exit status 2 without a block.
#include <cstdio>
#include <string>

#include "channel/command_block.h"
#include "channel/write_log.h"
#include "platform/log_sink.h"
#include "platform/testing/fake_window_system.h"
#include "viewer/core/testing/fake_dialog_view.h"
#include "viewer/core/testing/fake_player.h"
#include "viewer/core/viewer_core.h"

namespace {

void PrintHex(const std::string& bytes) {
  for (unsigned char byte : bytes) std::printf("%02x", byte);
  std::printf("\n");
}

}  // namespace

int main() {
  cv::SetLogFileName("CinevoViewer.txt");
  if (!cv::OpenCommandBlock(cv::BlockOpenRule::kViewer)) return 2;
  cv::FakePlayer player;
  player.status = "Playing";
  cv::FakeWindowSystem windows;
  windows.SetScreenSize({1920, 1080});
  cv::FakeDialogView view(nullptr);
  cv::FunctionLogSink log(&cv::WriteLog);
  cv::ViewerCore core(player, windows, view, *cv::CommandBlock(), log);
  core.InitDialog();
  core.OnTimer(cv::ViewerTimer::kSupervise);
  PrintHex(player.url);
  PrintHex(view.frame.title);
  return 0;
}
