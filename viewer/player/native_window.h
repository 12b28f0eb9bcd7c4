// The player's own X window as the X server sees it.
#pragma once

class QWidget;

namespace cv {

// True once the X server has mapped the widget's native window (made with
// the widget's window id if need be). It asks the server on Qt's own
// connection, so every request Qt made before it, the map of a show()
// included, has been handled by then. Outside X (no xcb connection) it is
// the widget's visibility.
bool NativeWindowMapped(QWidget& widget);

}  // namespace cv
