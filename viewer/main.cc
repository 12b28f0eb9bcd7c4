// CinevoViewer: plays the title the host handed over, full screen, under the
// host's remote control. It takes no arguments beyond Qt's own.
#include <clocale>

#include "viewer/video_output.h"
#include "viewer/viewer_app.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor of its own (see video_output.h).
  cv::KeepStandardDescriptorsOpen();
  // The strip's controls must stay plain widgets beside the player's native
  // window, not become X windows of their own.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  CViewerApp app(argc, argv);
  // Qt sets the locale from the environment; the player needs "C" numbers.
  std::setlocale(LC_NUMERIC, "C");
  app.InitInstance();
  return 0;
}
