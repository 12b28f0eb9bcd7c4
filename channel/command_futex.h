// The wake-up beside the viewer's 250 ms poll: after each post the library
// wakes whoever sleeps on the block's nCmdWriting word, a futex in the shared
// mapping (not a process-private one, so it works across the two processes;
// only processes that can map the 0600 block, the same user's, can reach it).
//
// The word waited on is nCmdWriting, the last word a post stores: a waiter
// that returns because it changed to an even value finds the post whole.
// Nothing here changes the block's layout or the hand-over rules, and a
// library or viewer without the wake-up still meets the other through the
// poll.
#pragma once

#include <cstdint>

#include "channel/command_block_format.h"

namespace cv {

// Library: wakes every thread sleeping in WaitForPost on this block. Called
// by PostCommand after the post's last store.
void WakeCommandWaiters(ViewerCommandBlock& block);

enum class PostWait {
  kWoken,        // a wake arrived (a post, or anyone else's wake)
  kChanged,      // nCmdWriting no longer held `seen` when the wait began
  kInterrupted,  // a signal or the timeout ended the wait
  kUnavailable,  // the system refuses the wait: stay with the poll
};

// Viewer: sleeps while nCmdWriting still holds `seen`, until a wake, a
// signal or `timeoutMs` (negative: no limit).
PostWait WaitForPost(ViewerCommandBlock& block, std::uint32_t seen, int timeoutMs = -1);

}  // namespace cv
