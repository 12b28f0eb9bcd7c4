#include "platform/env.h"

#include <cstring>
#include <string>

namespace cv {

void StopSignal::Raise() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    raised_ = true;
  }
  wake_.notify_all();
}

void StopSignal::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  raised_ = false;
}

bool StopSignal::Raised() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return raised_;
}

bool StopSignal::Wait(const std::function<bool()>& ready,
                      std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto done = [&] { return raised_ || ready(); };
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    wake_.wait(lock, done);
  } else {
    wake_.wait_until(lock, deadline, done);
  }
  return raised_;
}

void StopSignal::Poke() {
  // Taking the lock orders this after a waiter's look at `ready`.
  { std::lock_guard<std::mutex> hold(mutex_); }
  wake_.notify_all();
}

std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text
}

}  // namespace cv
