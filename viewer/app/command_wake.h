// The viewer's side of the wake-up beside the 250 ms poll: a thread that
// sleeps on the command block until a post wakes it and then has the UI
// thread run the ordinary command poll at once. The poll itself, and with it
// the hand-over rules, stay the same: two commands posted between two
// wake-ups are two commands between two polls (the second one is performed,
// once).
//
// A flood of posts or of bare wakes costs no more than the commands: the
// thread asks for a poll only when a post has ended and a command waits
// (nCmdSerial differs from nCmdAck), and never while its previous request is
// still outstanding.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "channel/command_block_format.h"

namespace cv {

// False when CINEVO_COMMAND_WAKE is "0": the viewer then meets the library
// through the poll alone, as a viewer without the wake-up does.
bool CommandWakeWanted();

class CommandWake {
 public:
  // Runs on the waiting thread. It must only queue a call to the UI thread
  // that runs the command poll and then `done`; until `done` has run (or
  // the queued call is dropped and the thread stopped) no other is queued.
  using QueuePoll = std::function<void(std::function<void()> done)>;

  // Starts the thread ("cv-command-wake"). When no thread can be started the
  // object stays idle and the 250 ms poll works alone.
  CommandWake(ViewerCommandBlock& block, QueuePoll queuePoll);
  ~CommandWake();
  CommandWake(const CommandWake&) = delete;
  CommandWake& operator=(const CommandWake&) = delete;

  bool running() const { return thread_.joinable(); }
  // Ends and joins the thread, wherever it is; then queues nothing more.
  void Stop();

 private:
  struct Shared;
  void Run();

  ViewerCommandBlock& block_;
  QueuePoll queuePoll_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace cv
