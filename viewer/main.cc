// CinevoViewer: plays the title the host handed over, full screen, under the
// host's remote control. It takes no arguments beyond Qt's own.
#include <QScreen>
#include <clocale>
#include <cstdlib>

#include "viewer/screen_geometry.h"
#include "viewer/viewer_app.h"

int main(int argc, char** argv) {
  // The strip's controls must stay plain widgets beside the player's native
  // window, not become X windows of their own.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  // The player's window is embedded as an X window and other programs'
  // windows are reached through X: under Wayland, run through XWayland.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  CViewerApp app(argc, argv);
  // Qt's scale (Xft.dpi): the layout works in Qt's logical pixels.
  if (QScreen* screen = QGuiApplication::primaryScreen()) cv::SetLayoutScale(screen->devicePixelRatio());
  // Qt sets the locale from the environment; the player needs "C" numbers.
  std::setlocale(LC_NUMERIC, "C");
  app.InitInstance();
  return 0;
}
