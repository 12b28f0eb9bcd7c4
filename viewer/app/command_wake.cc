#include "viewer/app/command_wake.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "channel/command_futex.h"
#include "platform/mutex.h"

namespace cv {

// What the waiting thread shares with the UI thread's `done` calls, which
// may come after the CommandWake object has gone.
struct CommandWake::Shared {
  Mutex mutex;
  CondVar changed;
  bool stopping GUARDED_BY(mutex) = false;
  bool outstanding GUARDED_BY(mutex) = false;
  bool exited GUARDED_BY(mutex) = false;
};

bool CommandWakeWanted() {
  const char* wanted = std::getenv("CINEVO_COMMAND_WAKE");
  return wanted == nullptr || std::strcmp(wanted, "0") != 0;
}

CommandWake::CommandWake(ViewerCommandBlock& block, QueuePoll queuePoll)
    : block_(block), queuePoll_(std::move(queuePoll)), shared_(std::make_shared<Shared>()) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: the poll alone.
  }
}

CommandWake::~CommandWake() { Stop(); }

void CommandWake::Run() {
  pthread_setname_np(pthread_self(), "cv-command-wake");
  Shared& shared = *shared_;
  // The first look goes without a wait: a post may have ended before the
  // thread began. Every later look follows a change of the word or a wake.
  std::uint32_t seen = LoadField(block_.nCmdWriting, std::memory_order_acquire);
  for (bool wait = false;; wait = true) {
    {
      MutexLock hold(shared.mutex);
      if (shared.stopping) break;
    }
    if (wait) {
      if (WaitForPost(block_, seen) == PostWait::kUnavailable) break;
      seen = LoadField(block_.nCmdWriting, std::memory_order_acquire);
    }
    // A post under way: its end changes the word again and wakes us.
    if ((seen & 1u) != 0) continue;
    // A bare wake, or a command the poll has taken already.
    if (LoadField(block_.nCmdSerial, std::memory_order_acquire) == LoadField(block_.nCmdAck))
      continue;

    {
      MutexLock hold(shared.mutex);
      if (shared.stopping) break;
      shared.outstanding = true;
    }
    queuePoll_([shared = shared_] {
      MutexLock hold(shared->mutex);
      shared->outstanding = false;
      shared->changed.NotifyAll();
    });
    // Posts that end meanwhile are seen as soon as the wait on the word
    // starts again (it has moved from `seen`).
    MutexLock hold(shared.mutex);
    while (shared.outstanding && !shared.stopping) shared.changed.Wait(shared.mutex);
    if (shared.stopping) break;
  }
  MutexLock hold(shared.mutex);
  shared.exited = true;
  shared.changed.NotifyAll();
}

void CommandWake::Stop() {
  if (!thread_.joinable()) return;
  Shared& shared = *shared_;
  {
    MutexLock hold(shared.mutex);
    shared.stopping = true;
    shared.changed.NotifyAll();
  }
  // The thread may be about to sleep on the block, past its last look at
  // `stopping`: wake it until it has gone.
  for (;;) {
    {
      MutexLock hold(shared.mutex);
      if (shared.exited) break;
    }
    WakeCommandWaiters(block_);
    MutexLock hold(shared.mutex);
    if (!shared.exited) {
      shared.changed.WaitUntil(shared.mutex,
                               std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    }
  }
  thread_.join();
}

}  // namespace cv
