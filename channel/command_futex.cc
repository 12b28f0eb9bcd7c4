#include "channel/command_futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace cv {
namespace {

// FUTEX_WAIT / FUTEX_WAKE without FUTEX_PRIVATE_FLAG: the word lives in a
// shared mapping and the two sides are different processes.
long Futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

void WakeCommandWaiters(ViewerCommandBlock& block) {
  // Every waiter: a viewer that is still ending may sleep beside the next.
  Futex(&block.nCmdWriting, FUTEX_WAKE, INT_MAX, nullptr);
}

PostWait WaitForPost(ViewerCommandBlock& block, std::uint32_t seen, int timeoutMs) {
  timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  if (Futex(&block.nCmdWriting, FUTEX_WAIT, seen, timeoutMs < 0 ? nullptr : &limit) == 0) {
    return PostWait::kWoken;
  }
  switch (errno) {
    case EAGAIN:
      return PostWait::kChanged;
    case EINTR:
    case ETIMEDOUT:
      return PostWait::kInterrupted;
    default:
      return PostWait::kUnavailable;
  }
}

}  // namespace cv
