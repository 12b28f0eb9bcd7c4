/*
 * Carries a poll request from the waiting thread to the UI thread. The waiting thread stores its
 * callback in a shared Hand and writes to an eventfd; the notifier's handler then takes the
 * callback, polls and calls it.
 */
#include "viewer/app/command_wake_qt.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <mutex>

namespace cv {

// The hand-over between the two threads: the waiting thread leaves its
// `done` here and rings the eventfd; the notifier's handler takes it.
struct QtCommandWake::Hand {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  std::mutex mutex;
  std::function<void()> done;

  ~Hand() {
    if (fd >= 0) close(fd);
  }
};

QtCommandWake::~QtCommandWake() {
  // Joins the waiting thread first, so no request can arrive while the notifier is being deleted.
  wake_.reset();
  // This also destroys the connected lambda and its reference to the Hand, which would otherwise
  // keep itself and the eventfd alive.
  delete hand_->notifier;
  hand_->notifier = nullptr;
}

std::unique_ptr<QtCommandWake> StartCommandWake(ViewerCommandBlock& block, QObject* context,
                                                std::function<void()> poll) {
  if (!CommandWakeWanted()) return nullptr;
  auto hand = std::make_shared<QtCommandWake::Hand>();
  hand->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (hand->fd < 0) return nullptr;
  hand->notifier = new QSocketNotifier(hand->fd, QSocketNotifier::Read);
  QObject::connect(hand->notifier, &QSocketNotifier::activated, context, [hand, poll] {
    std::uint64_t rings = 0;
    // The read resets the counter to zero, so the notifier does not fire again for the same ring.
    if (read(hand->fd, &rings, sizeof rings) != sizeof rings) return;
    std::function<void()> done;
    {
      std::lock_guard<std::mutex> hold(hand->mutex);
      done.swap(hand->done);
    }
    if (!done) return;
    // The poll comes before done, which lets the waiting thread queue its next request.
    poll();
    done();
  });
  auto result = std::unique_ptr<QtCommandWake>(new QtCommandWake);
  result->hand_ = hand;
  result->wake_ = std::make_unique<CommandWake>(block, [hand](std::function<void()> done) {
    {
      std::lock_guard<std::mutex> hold(hand->mutex);
      hand->done = std::move(done);
    }
    const std::uint64_t one = 1;
    (void)!write(hand->fd, &one, sizeof one);
  });
  if (!result->wake_->running()) return nullptr;
  return result;
}

}  // namespace cv
