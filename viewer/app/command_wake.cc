#include "viewer/app/command_wake.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "channel/command_futex.h"

namespace cv {

// What the waiting thread shares with the UI thread's `done` calls, which
// may come after the CommandWake object has gone.
struct CommandWake::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool outstanding = false;
  bool exited = false;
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
  // The first look goes without a wait: a post may have ended before the
  // thread began. Every later look follows a change of the word or a wake.
  std::uint32_t seen = LoadField(block_.nCmdWriting, std::memory_order_acquire);
  for (bool wait = false;; wait = true) {
    {
      std::lock_guard<std::mutex> hold(shared_->mutex);
      if (shared_->stopping) break;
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

    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (shared_->stopping) break;
    shared_->outstanding = true;
    lock.unlock();
    queuePoll_([shared = shared_] {
      std::lock_guard<std::mutex> hold(shared->mutex);
      shared->outstanding = false;
      shared->changed.notify_all();
    });
    lock.lock();
    // Posts that end meanwhile are seen as soon as the wait on the word
    // starts again (it has moved from `seen`).
    shared_->changed.wait(lock, [this] { return !shared_->outstanding || shared_->stopping; });
    if (shared_->stopping) break;
  }
  std::lock_guard<std::mutex> hold(shared_->mutex);
  shared_->exited = true;
  shared_->changed.notify_all();
}

void CommandWake::Stop() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
  // The thread may be about to sleep on the block, past its last look at
  // `stopping`: wake it until it has gone.
  while (!shared_->exited) {
    lock.unlock();
    WakeCommandWaiters(block_);
    lock.lock();
    shared_->changed.wait_for(lock, std::chrono::milliseconds(1),
                              [this] { return shared_->exited; });
  }
  lock.unlock();
  thread_.join();
}

}  // namespace cv
