// Layout of the 432-byte command block shared by the host bridge library and
// the viewer program. The offsets are the contract between the two
// deliverables; both compile this one header.
//
//   offset  size  field              writer
//        0     4  nCmdSerial         library (PostCommand, ResetCommandFields)
//        4     4  nCmdAck            viewer  (PollCommand)
//        8     4  nCmdWriting        library (PostCommand): odd while a
//                                     command is being written; also the
//                                     futex word of the wake-up
//                                     (channel/command_futex.h)
//       12     4  reserved           nobody
//       16     4  nCmdCode           library; zeroed by the viewer at start
//       20     4  nCmdArg            library; zeroed by the viewer at start
//       24     4  nReplyCode         viewer  (PostReply)
//       28     4  nReplyArg          viewer  (PostReply)
//       32     4  dwStatusBits       library (setStatusBit)
//       36     4  nHostHeartbeat     library (keep-alive thread)
//       40     4  nViewerHeartbeat   viewer  (one-second tick)
//       44   255  szUrl              library (activatePlayer)
//      299   129  szTitle            library (activatePlayer)
//      428     4  nStartPos          library (activatePlayer), viewer (tick)
//      ---
//      432
//
// 44 + 255 = 299 and 299 + 129 = 428, a multiple of 4, so natural alignment
// gives exactly this layout without packing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace cv {

inline constexpr std::size_t kCommandBlockSize = 432;
inline constexpr std::size_t kUrlFieldSize = 255;    // 254 bytes + terminator
inline constexpr std::size_t kTitleFieldSize = 129;  // 128 bytes + terminator

// Status bits (dwStatusBits).
inline constexpr std::uint32_t kStatusShowPrev = 1u << 0;
inline constexpr std::uint32_t kStatusShowNext = 1u << 1;

// The only reply the viewer ever posts: its window has initialised.
inline constexpr std::int32_t kReplyViewerReady = 2;

struct ViewerCommandBlock {
  std::uint32_t nCmdSerial;
  std::uint32_t nCmdAck;
  std::uint32_t nCmdWriting;
  std::uint32_t reserved;
  std::int32_t nCmdCode;
  std::int32_t nCmdArg;
  std::int32_t nReplyCode;
  std::int32_t nReplyArg;
  std::uint32_t dwStatusBits;
  std::uint32_t nHostHeartbeat;
  std::uint32_t nViewerHeartbeat;
  char szUrl[kUrlFieldSize];
  char szTitle[kTitleFieldSize];
  std::int32_t nStartPos;
};

static_assert(offsetof(ViewerCommandBlock, nCmdSerial) == 0);
static_assert(offsetof(ViewerCommandBlock, nCmdAck) == 4);
static_assert(offsetof(ViewerCommandBlock, nCmdWriting) == 8);
static_assert(offsetof(ViewerCommandBlock, reserved) == 12);
static_assert(offsetof(ViewerCommandBlock, nCmdCode) == 16);
static_assert(offsetof(ViewerCommandBlock, nCmdArg) == 20);
static_assert(offsetof(ViewerCommandBlock, nReplyCode) == 24);
static_assert(offsetof(ViewerCommandBlock, nReplyArg) == 28);
static_assert(offsetof(ViewerCommandBlock, dwStatusBits) == 32);
static_assert(offsetof(ViewerCommandBlock, nHostHeartbeat) == 36);
static_assert(offsetof(ViewerCommandBlock, nViewerHeartbeat) == 40);
static_assert(offsetof(ViewerCommandBlock, szUrl) == 44);
static_assert(offsetof(ViewerCommandBlock, szTitle) == 299);
static_assert(offsetof(ViewerCommandBlock, nStartPos) == 428);
static_assert(sizeof(ViewerCommandBlock) == kCommandBlockSize);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<char>::is_always_lock_free);

// The block lives in memory shared with another process, so every 32-bit
// field that the other side reads or writes is accessed whole through these.
template <typename T>
inline T LoadField(T& field, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<T>(field).load(order);
}
template <typename T>
inline void StoreField(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

// The text fields (szUrl, szTitle) go byte by byte through atomics too: the
// viewer reads the title at every refresh of its display, and the host may
// give a new one meanwhile. A read that meets a write half-done sees old and
// new bytes mixed until the next refresh; a new URL reaches the viewer whole
// through the command that follows it (NEXT, PREV: nCmdSerial's release and
// acquire).
inline char LoadTextByte(const char& byte) {
  return std::atomic_ref<char>(const_cast<char&>(byte)).load(std::memory_order_relaxed);
}
inline void StoreTextByte(char& byte, char value) {
  std::atomic_ref<char>(byte).store(value, std::memory_order_relaxed);
}

}  // namespace cv
