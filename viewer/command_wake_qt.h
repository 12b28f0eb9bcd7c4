// The wake-up's hook into Qt: the waiting thread queues the command poll on
// the thread of a QObject (the dialog), where the timers run it too.
#pragma once

#include <functional>
#include <memory>

#include "viewer/command_wake.h"

class QObject;

namespace cv {

// Starts the waiting thread: after each post `poll` runs at once on
// `context`'s thread. Null when CINEVO_COMMAND_WAKE is "0" or no thread
// could be started; the 250 ms poll works either way. The result must go
// before `context` does.
std::unique_ptr<CommandWake> StartCommandWake(ViewerCommandBlock& block, QObject* context,
                                              std::function<void()> poll);

}  // namespace cv
