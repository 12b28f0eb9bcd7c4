#include "viewer/player/session_bus_thread.h"

#include <QDeadlineTimer>
#include <QThread>
#include <deque>
#include <utility>

#include "platform/mutex.h"
#include "viewer/player/session_bus.h"

namespace cv {

namespace {

// How long the end waits for the jobs still queued: a few calls' timeouts.
constexpr int kEndLimitMs = 4 * kSessionBusCallTimeoutMs;

}  // namespace

struct SessionBusThread::Queue {
  Mutex mutex;
  CondVar posted;
  std::deque<std::function<void()>> jobs GUARDED_BY(mutex);
  bool ending GUARDED_BY(mutex) = false;

  void Run() EXCLUDES(mutex) {
    for (;;) {
      std::function<void()> job;
      {
        MutexLock lock(mutex);
        while (jobs.empty() && !ending) posted.Wait(mutex);
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }
};

SessionBusThread::SessionBusThread()
    : queue_(std::make_shared<Queue>()),
      thread_(QThread::create([queue = queue_] { queue->Run(); })) {
  thread_->setObjectName(QStringLiteral("cv-session-bus"));
  thread_->start();
}

SessionBusThread::~SessionBusThread() {
  {
    MutexLock lock(queue_->mutex);
    queue_->ending = true;
  }
  queue_->posted.NotifyAll();
  // A call stuck past its timeout: the thread is left as it is, with the
  // queue it shares (a QThread must not be destroyed while it runs).
  if (!thread_->wait(QDeadlineTimer(kEndLimitMs))) static_cast<void>(thread_.release());
}

void SessionBusThread::Post(std::function<void()> job) {
  {
    MutexLock lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->posted.NotifyAll();
}

}  // namespace cv
