// Waiting for a condition with a deadline, for tests that watch threads,
// other processes or a Qt event loop. The deadline only ends a wait that
// would otherwise hang; no test asserts how long anything took.
#pragma once

#include <chrono>
#include <thread>

namespace cv::testing {

// Between two looks at the condition: a sleep of `interval`. A condition
// that asks other processes (an X tool, a shell) is looked at less often.
struct Pause {
  std::chrono::milliseconds interval{1};
  void operator()() const { std::this_thread::sleep_for(interval); }
};

// Polls `done` until it is true (then true) or the timeout has passed (then
// false). `between` runs before each further look: a pause, or a step that
// also keeps an event loop going while the test waits (qt_event_wait.h).
template <typename Predicate, typename Between = Pause>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               Between between = {}) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    between();
  }
  return true;
}

}  // namespace cv::testing
