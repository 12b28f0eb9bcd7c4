/*
 * Turns start-position records into their fixed file form and back, and fills and reads their text
 * fields. ComposeRecord prepares a record for EncodeRecord; DecodeRecord yields one whose title
 * CopyStoredTitle can read. The functions share no state.
 */
#include "bridge/start_pos_record.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "bridge/text_field.h"

namespace cv {
namespace {

void PutLittleEndian(std::int32_t value, unsigned char* bytes) {
  // Shifts work on the unsigned bits, so negative values keep their two's complement form: -2
  // becomes FE FF FF FF.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::int32_t GetLittleEndian(const unsigned char* bytes) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

void EncodeRecord(const StartPosRecord& record, unsigned char* bytes) {
  // The struct's offsets double as file offsets; the header's static_asserts keep the two equal.
  PutLittleEndian(record.nTitleId, bytes + offsetof(StartPosRecord, nTitleId));
  PutLittleEndian(record.nStartPos, bytes + offsetof(StartPosRecord, nStartPos));
  std::memcpy(bytes + offsetof(StartPosRecord, szExtra), record.szExtra, kRecordExtraSize);
  std::memcpy(bytes + offsetof(StartPosRecord, szTitle), record.szTitle, kRecordTitleSize);
}

void DecodeRecord(const unsigned char* bytes, StartPosRecord* record) {
  record->nTitleId = GetLittleEndian(bytes + offsetof(StartPosRecord, nTitleId));
  record->nStartPos = GetLittleEndian(bytes + offsetof(StartPosRecord, nStartPos));
  std::memcpy(record->szExtra, bytes + offsetof(StartPosRecord, szExtra), kRecordExtraSize);
  std::memcpy(record->szTitle, bytes + offsetof(StartPosRecord, szTitle), kRecordTitleSize);
}

std::int32_t StartPosKey(const char* idText) {
  if (idText == nullptr) return 0;
  // strtol reads exactly what atol reads and saturates instead of
  // overflowing; the 32-bit key saturates the same way.
  const int savedErrno = errno;
  const long value = std::strtol(idText, nullptr, 10);
  // strtol sets errno on overflow; the caller's value is put back.
  errno = savedErrno;
  // Where long has 64 bits, "2147483648" leaves strtol whole and is clamped here to 2147483647.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void ComposeRecord(StartPosRecord* record, std::int32_t key, std::int32_t position,
                   const char* title, const char* extra) {
  record->nTitleId = key;
  record->nStartPos = position;
  // The field holds 8 text bytes without a terminator.
  char extraText[kRecordExtraSize + 1];
  // The buffer has a ninth byte for the terminator, so "12345678" keeps all 8 text bytes.
  const std::size_t extraLength = CopyTextToField(extra, extraText, sizeof extraText);
  std::memcpy(record->szExtra, extraText, extraLength);
  if (extraLength < kRecordExtraSize) record->szExtra[extraLength] = '\0';
  // The limit is 120 bytes, not the field's 124, so the last four are never written here.
  CopyTextToField(title, record->szTitle, kTitleBufferSize);
}

void CopyStoredTitle(const StartPosRecord& record, char* result) {
  const auto* title = reinterpret_cast<const unsigned char*>(record.szTitle);
  // Bounded, since a title from a file may fill all 124 bytes without a terminator.
  std::size_t length = strnlen(record.szTitle, kRecordTitleSize);
  // A high surrogate half (ED A0..AF 80..BF) never occurs in standard UTF-8.
  if (length >= 3 && title[length - 3] == 0xED && (title[length - 2] & 0xF0) == 0xA0 &&
      (title[length - 1] & 0xC0) == 0x80) {
    // For 116 letters and ED A0 BC the length drops from 119 to 116. A low half (ED B0..BF) does
    // not match, so a complete pair stays.
    length -= 3;
  }
  CopyTextToField(record.szTitle, length, result, kTitleBufferSize);
}

}  // namespace cv
