// The player widget's X window handed to mpv, and mpv ended before that
// window goes.
//
// mpv draws in a window of its own inside the one it is given (option
// "wid"), and unmaps and destroys it as it ends, after it has given Xlib's
// error handling back: were the given window gone by then, the error would
// end the program (Xlib's default handler exits). The window goes with the
// widget, after the widget's members (mpv among them) are gone; or before,
// as Qt closes a dialog's windows (QDialog::done) while mpv may still be
// taking its output down after a "stop". For that one the binding watches
// the window it handed over and calls `going` as it is about to be
// destroyed; `going` must end mpv.
//
// It also tells when the widget's window may have been mapped since (after
// a show or a resize: Qt maps the window after the show event, and keeps a
// window of no size unmapped until it grows), through `mayBeMapped`,
// queued into Qt's loop.
#pragma once

#include <QObject>
#include <functional>

#include "viewer/player/mpv_client.h"

class QWidget;

namespace cv {

class MpvWindowBinding : public QObject {
 public:
  MpvWindowBinding(QWidget& widget, std::function<void()> going, std::function<void()> mayBeMapped);

  // Gives mpv the widget's window, made if need be; once per window.
  void Bind(MpvClient& mpv);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& widget_;
  std::function<void()> going_;
  std::function<void()> mayBeMapped_;
  long long bound_ = 0;
};

}  // namespace cv
