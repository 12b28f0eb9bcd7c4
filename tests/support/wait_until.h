// Waiting for a condition with a deadline, for tests that watch threads or
// other processes. The deadline only ends a wait that would otherwise hang;
// no test asserts how long anything took.
#pragma once

#include <chrono>
#include <thread>

namespace cv::testing {

// Polls `done` until it is true (then true) or the timeout has passed (then false).
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace cv::testing
