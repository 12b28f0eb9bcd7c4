// What the entry points that act on the command block do, over a plain
// pointer to the block. A null block (none could be mapped) is left alone:
// the call then changes only the library's own state.
#pragma once

#include <cstdint>

#include "bridge/library_state.h"
#include "channel/command_block_format.h"

namespace cv {

// sendCommand: code, argument, then the serial (the channel's PostCommand);
// calls from several host threads are posted one after another.
void SendCommand(ViewerCommandBlock* block, std::int32_t code, std::int32_t arg);

// activatePlayer: URL into szUrl, title into szTitle (each cut at a whole
// character when too long; null is empty), the start position into
// nStartPos, then arms the taskbar guard. Returns 1.
std::int32_t ActivatePlayer(ViewerCommandBlock* block, LaunchState& launch, const char* url,
                            const char* title, std::int32_t startPos);

// setStatusBit: dwStatusBits OR mask when `on`, else AND NOT mask.
void SetStatusBit(ViewerCommandBlock* block, std::uint32_t mask, bool on);

}  // namespace cv
