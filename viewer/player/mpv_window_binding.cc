/*
 * Hands the widget's X window id to mpv and turns Qt events on the widget and on its QWindow into
 * the two callbacks, one queued, the other called at once.
 */
#include "viewer/player/mpv_window_binding.h"

#include <QEvent>
#include <QMetaObject>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

namespace cv {

MpvWindowBinding::MpvWindowBinding(QWidget& widget, std::function<void()> going,
                                   std::function<void()> mayBeMapped)
    : widget_(widget), going_(std::move(going)), mayBeMapped_(std::move(mayBeMapped)) {
  widget_.installEventFilter(this);
}

void MpvWindowBinding::Bind(MpvClient& mpv) {
  const auto window = static_cast<long long>(widget_.winId());
  if (window == bound_) return;
  mpv.SetInt("wid", window);
  bound_ = window;
  // winId() above has made the native window, so windowHandle() is not null here.
  widget_.windowHandle()->installEventFilter(this);
}

bool MpvWindowBinding::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &widget_) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
      QMetaObject::invokeMethod(
          this, [this] { mayBeMapped_(); }, Qt::QueuedConnection);
  } else if (event->type() == QEvent::PlatformSurface && watched == widget_.windowHandle() &&
             static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                 QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
    // Called directly, not queued: the X window is certain to exist only until this filter
    // returns.
    going_();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace cv
