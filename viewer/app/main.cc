// CinevoViewer: plays the title the host handed over, full screen, under the
// host's remote control. The host starts it without arguments; --help and
// --version answer without a display (viewer_args.h).
#include <QScreen>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "viewer/app/viewer_app.h"
#include "viewer/app/viewer_args.h"
#include "viewer/app/x_display_check.h"
#include "viewer/core/screen_geometry.h"
#include "viewer/player/session_bus.h"
#include "viewer/player/video_output.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor of its own (see video_output.h).
  cv::KeepStandardDescriptorsOpen();
  if (const std::optional<int> status = cv::HandleViewerArgs(argc, argv, stdout, stderr))
    return *status;
  if (!cv::XDisplayReachable()) return 1;
  // Before Qt, whose accessibility bridge and platform theme would wait on a
  // session bus that takes connections and never answers.
  cv::SettleSessionBus();
  // The strip's controls must stay plain widgets beside the player's native
  // window, not become X windows of their own.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  // The player's window is embedded as an X window and other programs'
  // windows are reached through X: under Wayland, run through XWayland.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  CViewerApp app(argc, argv);
  // Qt's scale (Xft.dpi): the layout works in Qt's logical pixels.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    cv::SetLayoutScale(screen->devicePixelRatio());
  // Qt sets the locale from the environment; the player needs "C" numbers.
  std::setlocale(LC_NUMERIC, "C");
  app.InitInstance();
  return 0;
}
