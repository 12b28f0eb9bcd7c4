/*
 * Waiters and raisers share one flag under one mutex: Raise and Poke notify, and Wait checks the
 * flag and its caller's condition again after waking. ErrorText turns errno values into text.
 */
#include "platform/env.h"

#include <cstring>
#include <string>

namespace cv {

void StopSignal::Raise() {
  {
    MutexLock hold(mutex_);
    raised_ = true;
  }
  wake_.NotifyAll();
}

// A waiter that has not yet looked again when the flag is cleared misses the raise and sleeps on.
void StopSignal::Clear() {
  MutexLock hold(mutex_);
  raised_ = false;
}

bool StopSignal::Raised() const {
  MutexLock hold(mutex_);
  return raised_;
}

bool StopSignal::Wait(const std::function<bool()>& ready,
                      std::chrono::steady_clock::time_point deadline) {
  MutexLock hold(mutex_);
  while (!raised_ && !ready()) {
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      wake_.Wait(mutex_);
    } else if (!wake_.WaitUntil(mutex_, deadline)) {
      break;
    }
  }
  return raised_;
}

void StopSignal::Poke() {
  // Taking the lock orders this after a waiter's look at `ready`.
  mutex_.lock();
  mutex_.unlock();
  wake_.NotifyAll();
}

std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text
}

}  // namespace cv
