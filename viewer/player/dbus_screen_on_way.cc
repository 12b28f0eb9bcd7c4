#include "viewer/player/dbus_screen_on_way.h"

#include <QMetaObject>
#include <future>
#include <utility>

#include "platform/mutex.h"
#include "viewer/player/session_bus.h"
#include "viewer/player/session_bus_probe.h"
#include "viewer/player/session_bus_thread.h"

namespace cv {

namespace {

// Beyond a job's own timeouts, for the jobs queued before it.
constexpr std::chrono::milliseconds kQueueMargin{1000};

}  // namespace

// One hold's answer, handed from the session bus thread to the UI thread.
struct DBusScreenOnWay::Pending {
  Mutex mutex;
  CondVar given;
  std::optional<std::optional<std::string>> whyNot GUARDED_BY(mutex);
  // Where the answer is queued; null once the way no longer waits for it.
  QObject* answers GUARDED_BY(mutex) = nullptr;
};

DBusScreenOnWay::DBusScreenOnWay(std::string name, std::shared_ptr<SessionBusThread> thread,
                                 std::shared_ptr<BusHold> hold, ToplevelWindow toplevel)
    : name_(std::move(name)),
      thread_(std::move(thread)),
      hold_(std::move(hold)),
      toplevel_(std::move(toplevel)) {}

DBusScreenOnWay::~DBusScreenOnWay() { Forget(); }

void DBusScreenOnWay::Hold(Answer answered) {
  // Known before Qt started: nothing to ask.
  if (std::optional<std::string> unused = SessionBusUnused()) {
    answered(*unused);
    return;
  }
  answered_ = std::move(answered);
  pending_ = std::make_shared<Pending>();
  {
    Pending& pending = *pending_;
    MutexLock lock(pending.mutex);
    pending.answers = &answers_;
  }
  const std::uint32_t toplevel = toplevel_ ? toplevel_() : 0;
  thread_->Post([this, hold = hold_, pending = pending_, toplevel] {
    std::optional<std::string> whyNot = hold->Hold(toplevel);
    Pending& given = *pending;
    MutexLock lock(given.mutex);
    given.whyNot = std::move(whyNot);
    given.given.NotifyAll();
    // `this` lives while `answers` is set: the way clears it before it goes.
    if (given.answers)
      QMetaObject::invokeMethod(
          given.answers, [this, pending] { Take(pending); }, Qt::QueuedConnection);
  });
}

void DBusScreenOnWay::Take(const std::shared_ptr<Pending>& pending) {
  // AwaitAnswer may have taken it already.
  if (pending != pending_) return;
  std::optional<std::string> whyNot;
  {
    Pending& given = *pending;
    MutexLock lock(given.mutex);
    whyNot = *given.whyNot;
  }
  pending_.reset();
  Answer answered = std::exchange(answered_, nullptr);
  answered(whyNot);
}

void DBusScreenOnWay::AwaitAnswer() {
  if (!pending_) return;
  const std::chrono::milliseconds limit = hold_->Longest() + kQueueMargin;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::optional<std::string>> whyNot;
  {
    Pending& pending = *pending_;
    MutexLock lock(pending.mutex);
    while (!pending.whyNot) {
      if (!pending.given.WaitUntil(pending.mutex, deadline)) break;
    }
    whyNot = pending.whyNot;
  }
  Forget();
  Answer answered = std::exchange(answered_, nullptr);
  // A hold granted after this is let go by the bus as the process ends.
  if (!whyNot) whyNot = name_ + " did not answer within " + BoundText(limit);
  answered(*whyNot);
}

void DBusScreenOnWay::Forget() {
  if (!pending_) return;
  {
    Pending& pending = *pending_;
    MutexLock lock(pending.mutex);
    pending.answers = nullptr;
  }
  pending_.reset();
}

void DBusScreenOnWay::Release(bool wait) {
  if (!wait) {
    thread_->Post([hold = hold_] { hold->Release(); });
    return;
  }
  auto released = std::make_shared<std::promise<void>>();
  std::future<void> done = released->get_future();
  thread_->Post([hold = hold_, released] {
    hold->Release();
    released->set_value();
  });
  done.wait_for(std::chrono::milliseconds(kSessionBusCallTimeoutMs) + kQueueMargin);
}

}  // namespace cv
