#include "viewer/app/show_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdlib>

namespace cv {

ShowHold::ShowHold() {
  const char* path = std::getenv("CINEVO_TEST_HOLD_SHOW");
  if (path && *path) fifo_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

ShowHold::~ShowHold() {
  notifier_.reset();
  if (fifo_ >= 0) ::close(fifo_);
}

void ShowHold::Show(std::function<void()> show) {
  if (fifo_ < 0) {
    show();
    return;
  }
  show_ = std::move(show);
  notifier_ = std::make_unique<QSocketNotifier>(fifo_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ShowHold::Release);
}

void ShowHold::Release() {
  char byte;
  // A FIFO with no writer reads as its end (0) until one comes: only a byte
  // lets the show go.
  if (::read(fifo_, &byte, 1) != 1) return;
  notifier_.reset();
  ::close(fifo_);
  fifo_ = -1;
  if (show_) std::exchange(show_, nullptr)();
}

}  // namespace cv
