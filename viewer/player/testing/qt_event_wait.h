// Waiting in a test while Qt handles its events, for the tests that drive the
// player in a real X session or answer on Qt's event loop: the step between
// two looks at the condition of testing::WaitUntil, as in
//   WaitUntil([&] { return ...; }, 10s, HandleQtEvents)
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "tests/support/wait_until.h"

namespace cv {

// Qt's events for up to 10 ms, then a short sleep.
inline void HandleQtEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QThread::msleep(5);
}

}  // namespace cv
