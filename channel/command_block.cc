#include "channel/command_block.h"

#include <cstdlib>
#include <cstring>

#include "channel/command_futex.h"
#include "platform/shared_memory.h"

namespace cv {
namespace {

constexpr const char* kDefaultBlockName = "/CV_VIEWER_CMDS";

std::atomic<ViewerCommandBlock*> g_block{nullptr};

// Field by field through atomics: a viewer left from an earlier host may
// still be reading the block.
void ZeroFill(ViewerCommandBlock* block) {
  for (std::uint32_t* field :
       {&block->nCmdSerial, &block->nCmdAck, &block->nCmdWriting, &block->reserved,
        &block->dwStatusBits, &block->nHostHeartbeat, &block->nViewerHeartbeat}) {
    StoreField(*field, 0u);
  }
  for (std::int32_t* field : {&block->nCmdCode, &block->nCmdArg, &block->nReplyCode,
                              &block->nReplyArg, &block->nStartPos}) {
    StoreField(*field, 0);
  }
  for (char& byte : block->szUrl) StoreTextByte(byte, '\0');
  for (char& byte : block->szTitle) StoreTextByte(byte, '\0');
}

bool ValidObjectName(const char* name) {
  if (name == nullptr || name[0] != '/' || name[1] == '\0') return false;
  if (std::strlen(name) > 200) return false;
  return std::strchr(name + 1, '/') == nullptr;
}

}  // namespace

std::string CommandBlockName() {
  const char* name = std::getenv("CINEVO_BLOCK_NAME");
  return ValidObjectName(name) ? std::string(name) : std::string(kDefaultBlockName);
}

bool CreateCommandBlock(std::string* why) {
  void* address = nullptr;
  if (!CreateSharedRegion(CommandBlockName(), kCommandBlockSize, &address, why)) return false;
  auto* block = static_cast<ViewerCommandBlock*>(address);
  ZeroFill(block);
  g_block.store(block, std::memory_order_release);
  return true;
}

bool OpenCommandBlock(BlockOpenRule rule, std::string* why) {
  void* address = nullptr;
  switch (OpenSharedRegion(CommandBlockName(), kCommandBlockSize, &address, why)) {
    case RegionOpen::kMapped: {
      auto* block = static_cast<ViewerCommandBlock*>(address);
      if (rule == BlockOpenRule::kLibrary) ZeroFill(block);
      g_block.store(block, std::memory_order_release);
      return true;
    }
    case RegionOpen::kMissing:
      return CreateCommandBlock(why);
    case RegionOpen::kRefused:
      return false;
  }
  return false;
}

ViewerCommandBlock* CommandBlock() { return g_block.load(std::memory_order_acquire); }

void ResetCommandFields(ViewerCommandBlock& block) {
  StoreField(block.nCmdCode, 0);
  StoreField(block.nCmdArg, 0);
  StoreField(block.nCmdSerial, 0u, std::memory_order_release);
}

void PostCommand(ViewerCommandBlock& block, std::int32_t code, std::int32_t arg) {
  // nCmdWriting is odd from before the first store of the post to after the
  // last, so a poll can tell a pair it read while a post was under way.
  const std::uint32_t writing = LoadField(block.nCmdWriting);
  StoreField(block.nCmdWriting, writing + 1);
  StoreField(block.nCmdCode, code, std::memory_order_release);
  StoreField(block.nCmdArg, arg, std::memory_order_release);
  const std::uint32_t serial = LoadField(block.nCmdSerial);
  StoreField(block.nCmdSerial, serial + 1, std::memory_order_release);
  StoreField(block.nCmdWriting, writing + 2, std::memory_order_release);
  // The viewer's waiting thread, if it has one, polls at once; without one
  // the wake is lost and the 250 ms poll takes the command.
  WakeCommandWaiters(block);
}

bool PollCommand(ViewerCommandBlock& block, std::int32_t* code, std::int32_t* arg) {
  std::uint32_t serial = LoadField(block.nCmdSerial, std::memory_order_acquire);
  if (serial == LoadField(block.nCmdAck)) return false;
  // Read the pair and the serial between two looks at nCmdWriting: when
  // both looks find the same even value, no post was under way meanwhile and
  // the pair is the whole command of that serial (the latest one, also when
  // it arrived after the first look at the serial), so it is taken once.
  // Acquire loads keep every look after the one before it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::uint32_t writing = LoadField(block.nCmdWriting, std::memory_order_acquire);
    if ((writing & 1u) != 0) continue;
    *code = LoadField(block.nCmdCode, std::memory_order_acquire);
    *arg = LoadField(block.nCmdArg, std::memory_order_acquire);
    serial = LoadField(block.nCmdSerial, std::memory_order_acquire);
    if (LoadField(block.nCmdWriting, std::memory_order_acquire) == writing) {
      StoreField(block.nCmdAck, serial);
      return true;
    }
  }
  // Posts keep coming: the latest waits for the next poll.
  return false;
}

void PostReply(ViewerCommandBlock& block, std::int32_t code, std::int32_t value) {
  if (code != kReplyViewerReady) return;
  StoreField(block.nReplyCode, code);
  StoreField(block.nReplyArg, value);
}

}  // namespace cv
