// Opening the shared command block and the command hand-over between the
// library (poster) and the viewer (poller).
#pragma once

#include <cstdint>
#include <string>

#include "channel/command_block_format.h"

namespace cv {

// The two deliverables differ in one point: the library starts every load
// from an all-zero block, the viewer keeps what it finds.
enum class BlockOpenRule {
  kLibrary,  // zero-fill after open as well as after create
  kViewer,   // zero-fill only a block this process created
};

// Name of the shared-memory object: "/CV_VIEWER_CMDS", or the value of the
// environment variable CINEVO_BLOCK_NAME when that is a valid POSIX name
// (tests run side by side with their own blocks).
std::string CommandBlockName();

// Opens the block if it exists, else creates it, and maps it for the rest of
// the process. On failure returns false and, when `why` is given, says why
// (for example an object owned by another user). Sets the process-wide view.
bool OpenCommandBlock(BlockOpenRule rule, std::string* why = nullptr);

// The create branch: creates (or takes a concurrently created) block, maps
// it and zero-fills it. Sets the process-wide view.
bool CreateCommandBlock(std::string* why = nullptr);

// The process-wide view; null until a block has been mapped.
ViewerCommandBlock* CommandBlock();

// Library: nCmdCode, nCmdArg, nCmdSerial to 0, in this order.
void ResetCommandFields(ViewerCommandBlock& block);

// Library: code, then argument, then the serial with release ordering, all
// inside nCmdWriting going odd and back to even. One poster at a time.
// Then wakes the viewer's waiting thread (channel/command_futex.h).
void PostCommand(ViewerCommandBlock& block, std::int32_t code, std::int32_t arg);

// Viewer: true with the last posted command when the serial moved since the
// previous poll. A command posted while the pair is read is taken whole at
// this poll and not performed again at the next; a pair is never mixed from
// two posts. While posts keep overlapping the reads, false: the latest waits
// for the next poll.
bool PollCommand(ViewerCommandBlock& block, std::int32_t* code, std::int32_t* arg);

// Viewer: only code 2 is ever stored; any other code changes nothing.
void PostReply(ViewerCommandBlock& block, std::int32_t code, std::int32_t value);

}  // namespace cv
