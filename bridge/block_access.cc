#include "bridge/block_access.h"

#include <atomic>
#include <mutex>

#include "bridge/text_field.h"
#include "channel/command_block.h"

namespace cv {

void SendCommand(ViewerCommandBlock* block, std::int32_t code, std::int32_t arg) {
  if (block == nullptr) return;
  // Host threads may post at once: one post at a time, so that no increment
  // of nCmdSerial is lost and no code is left paired with another's argument.
  static std::mutex posting;
  std::lock_guard<std::mutex> hold(posting);
  PostCommand(*block, code, arg);
}

std::int32_t ActivatePlayer(ViewerCommandBlock* block, LaunchState& launch, const char* url,
                            const char* title, std::int32_t startPos) {
  if (block != nullptr) {
    CopyTextToField(url, block->szUrl, sizeof block->szUrl);
    CopyTextToField(title, block->szTitle, sizeof block->szTitle);
    StoreField(block->nStartPos, startPos);
  }
  NoteLaunch(launch);
  return 1;
}

void SetStatusBit(ViewerCommandBlock* block, std::uint32_t mask, bool on) {
  if (block == nullptr) return;
  // Host threads may call this at once; the bits of one call never undo
  // those of another.
  std::atomic_ref<std::uint32_t> bits(block->dwStatusBits);
  if (on) {
    bits.fetch_or(mask);
  } else {
    bits.fetch_and(~mask);
  }
}

}  // namespace cv
