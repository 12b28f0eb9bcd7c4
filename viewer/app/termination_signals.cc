/*
 * Turns process signals into a Qt signal by way of a pipe. The handler writes one byte, the socket
 * notifier wakes the event loop, and ReadPipe emits from there. The write end sits in a global
 * because a signal handler is given no object pointer.
 */
#include "viewer/app/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t g_writeFd = -1;

void OnSignal(int signalNumber) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  if (g_writeFd >= 0) {
    [[maybe_unused]] ssize_t written = write(g_writeFd, &number, 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  int fds[2];
  // Non-blocking at both ends: a full pipe cannot stall the handler, and ReadPipe's loop ends once
  // the pipe is empty.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  g_writeFd = fds[1];
  auto* notifier = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kSignals) sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (readFd_ < 0) return;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kSignals) sigaction(signalNumber, &action, nullptr);
  const int writeFd = g_writeFd;
  g_writeFd = -1;
  close(writeFd);
  close(readFd_);
}

void TerminationSignals::ReadPipe() {
  unsigned char numbers[16];
  ssize_t count;
  while ((count = read(readFd_, numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < count; ++i) emit received(numbers[i]);
  }
}
