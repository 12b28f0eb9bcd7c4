// Waiting in a test while Qt handles its events, for the tests that drive the
// player in a real X session.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace cv {

// Handles Qt's events until `done` or `ms` have passed; false on the latter.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace cv
