#include "viewer/app/settle_timer_qt.h"

namespace cv {

QtSettleTimer::QtSettleTimer() {
  timer_.setSingleShot(true);
  // A coarse timer may fire up to 5 % early; the display is given all of
  // its time.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    const std::function<void()> then = std::move(then_);
    then_ = nullptr;
    if (then) then();
  });
}

void QtSettleTimer::Start(int milliseconds, std::function<void()> then) {
  then_ = std::move(then);
  timer_.start(milliseconds);
}

void QtSettleTimer::Cancel() {
  timer_.stop();
  then_ = nullptr;
}

}  // namespace cv
