#include "viewer/app/testing/show_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDialog>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>

namespace cv {

ShowHold::ShowHold(const char* fifoPath) {
  fifo_ = ::open(fifoPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

ShowHold::~ShowHold() {
  notifier_.reset();
  if (fifo_ >= 0) ::close(fifo_);
}

void ShowHold::Show(std::function<void()> show) {
  if (!Holding()) {
    show();
    return;
  }
  show_ = std::move(show);
  if (notifier_) return;
  notifier_ = std::make_unique<QSocketNotifier>(fifo_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { OnReadable(); });
}

int ShowHold::RunModal(QDialog& dialog) {
  if (!Holding()) return dialog.exec();
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::DialogExec);
  return dialog.result();
}

void ShowHold::OnReadable() {
  char byte;
  const ssize_t got = ::read(fifo_, &byte, 1);
  // Nothing to read yet from a writer that is still there.
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A byte, the writers' end-of-file, or a FIFO that fails: the show goes.
  Release();
}

void ShowHold::Release() {
  notifier_.reset();
  ::close(fifo_);
  fifo_ = -1;
  if (show_) std::exchange(show_, nullptr)();
}

// The test build's gate (the program users run defines this in
// viewer/app/show_gate_program.cc).
std::unique_ptr<ShowGate> MakeProgramShowGate() {
  const char* path = std::getenv("CINEVO_TEST_HOLD_SHOW");
  if (path && *path) return std::make_unique<ShowHold>(path);
  return std::make_unique<ShowAtOnce>();
}

}  // namespace cv
