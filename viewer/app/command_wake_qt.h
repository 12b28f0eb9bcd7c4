// The wake-up's hook into Qt: the waiting thread hands the command poll to
// the thread of a QObject (the dialog), where the timers run it too. The
// waiting thread makes no Qt call: it only writes to an eventfd that a
// QSocketNotifier on the UI thread watches.
#pragma once

#include <functional>
#include <memory>

#include "viewer/app/command_wake.h"

class QObject;

namespace cv {

class QtCommandWake {
 public:
  ~QtCommandWake();  // stops the thread, then lets go of the notifier

 private:
  friend std::unique_ptr<QtCommandWake> StartCommandWake(ViewerCommandBlock&, QObject*,
                                                         std::function<void()>);
  struct Hand;
  QtCommandWake() = default;
  std::shared_ptr<Hand> hand_;
  std::unique_ptr<CommandWake> wake_;
};

// Starts the waiting thread: after each post `poll` runs at once on
// `context`'s thread (call this on that thread). Null when
// CINEVO_COMMAND_WAKE is "0" or no thread could be started; the 250 ms poll
// works either way. The result must go before `context` does.
std::unique_ptr<QtCommandWake> StartCommandWake(ViewerCommandBlock& block, QObject* context,
                                                std::function<void()> poll);

}  // namespace cv
