// The thread on which the viewer makes its own calls on the session bus, one
// job after another, so that none of them waits on the UI thread; each call
// made there has a timeout. The thread is a QThread, so that a job may run
// an event loop of its own (to take a signal from the bus).
#pragma once

#include <functional>
#include <memory>

class QThread;

namespace cv {

class SessionBusThread {
 public:
  SessionBusThread();
  // Lets the queued jobs run to their end (each bounded by the timeouts of
  // its calls) and ends the thread; one that has not ended within a bound
  // is left to the process's end.
  ~SessionBusThread();
  SessionBusThread(const SessionBusThread&) = delete;
  SessionBusThread& operator=(const SessionBusThread&) = delete;

  // Queues `job`; the thread runs the jobs in the order posted.
  void Post(std::function<void()> job);

 private:
  struct Queue;

  std::shared_ptr<Queue> queue_;  // shared with the thread
  std::unique_ptr<QThread> thread_;
};

}  // namespace cv
