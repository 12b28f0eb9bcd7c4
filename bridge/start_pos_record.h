// One record of the start-position file "CinevoWiz.bin": 140 bytes,
// little-endian, no header, records back to back.
//
//   offset  size  field
//        0     4  nTitleId    key: decimal value of the host's title id text
//        4     4  nStartPos   position in whole seconds
//        8     8  szExtra     the extra text's whole characters within 8
//                             bytes; terminated only when shorter than 8
//       16   124  szTitle     title, zero-terminated (at most 119 bytes as
//                             written here)
//      ---
//      140
//
// Bytes behind a terminator carry no meaning. The texts are standard UTF-8;
// records written by earlier versions hold the JVM's modified UTF-8 (a
// character beyond U+FFFF as two 3-byte surrogate halves), which reads back
// as the same characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cv {

inline constexpr std::size_t kStartPosRecordSize = 140;
inline constexpr std::size_t kRecordExtraSize = 8;
inline constexpr std::size_t kRecordTitleSize = 124;
// Longest title the store writes or hands back, and its buffer.
inline constexpr std::size_t kStoredTitleMax = 119;
inline constexpr std::size_t kTitleBufferSize = kStoredTitleMax + 1;

struct StartPosRecord {
  std::int32_t nTitleId;
  std::int32_t nStartPos;
  char szExtra[kRecordExtraSize];
  char szTitle[kRecordTitleSize];
};

static_assert(offsetof(StartPosRecord, nTitleId) == 0);
static_assert(offsetof(StartPosRecord, nStartPos) == 4);
static_assert(offsetof(StartPosRecord, szExtra) == 8);
static_assert(offsetof(StartPosRecord, szTitle) == 16);
static_assert(sizeof(StartPosRecord) == kStartPosRecordSize);

using RecordBytes = unsigned char[kStartPosRecordSize];

// The file form of a record and back; byte order is fixed whatever the host.
void EncodeRecord(const StartPosRecord& record, unsigned char* bytes);
void DecodeRecord(const unsigned char* bytes, StartPosRecord* record);

// The key of a title id text, read as atol reads it: leading white space,
// an optional sign, then decimal digits up to the first other character; no
// digits gives 0. Values beyond the signed 32-bit range are clamped to
// INT32_MIN / INT32_MAX, as a 32-bit long conversion gives them. A null text
// gives 0.
std::int32_t StartPosKey(const char* idText);

// Composes a record over what `record` already holds, as the store writes
// it: key and position; `extra` cut after the last whole character within 8
// bytes, followed by a terminator only when shorter than 8; `title` cut
// after the last whole character within 119 bytes, terminated. Bytes behind
// the terminators are left as they were. Null texts count as empty.
void ComposeRecord(StartPosRecord* record, std::int32_t key, std::int32_t position,
                   const char* title, const char* extra);

// The stored title of a record (which may come from a file written elsewhere
// and be longer or unterminated, or from an earlier version in modified
// UTF-8) into `result` of kTitleBufferSize bytes as standard UTF-8, cut to
// 119 bytes at most, always terminated. Earlier versions cut a title at 119
// bytes of modified UTF-8 and could keep the first half of a character's
// pair without the second: such a half at the end of a title is left out.
void CopyStoredTitle(const StartPosRecord& record, char* result);

}  // namespace cv
