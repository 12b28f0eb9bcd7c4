/*
 * Bridges the waiting thread to Qt: its callback only queues the poll, which then runs on the
 * context's thread.
 */
#include "viewer/command_wake_qt.h"

#include <QMetaObject>
#include <QObject>

namespace cv {

std::unique_ptr<CommandWake> StartCommandWake(ViewerCommandBlock& block, QObject* context,
                                              std::function<void()> poll) {
  if (!CommandWakeWanted()) return nullptr;
  auto wake = std::make_unique<CommandWake>(block, [context, poll](std::function<void()> done) {
    // Posted to the context's event queue; dropped with the context.
    QMetaObject::invokeMethod(
        context,
        [poll, done] {
          // Strictly before done(), so completion is reported only after the poll has returned.
          poll();
          done();
        },
        Qt::QueuedConnection);
  });
  // A wake that failed to start is destroyed here; callers see the same null as when it is
  // switched off.
  if (!wake->running()) return nullptr;
  return wake;
}

}  // namespace cv
