#include "bridge/start_pos_record.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "bridge/text_field.h"

namespace cv {
namespace {

void PutLittleEndian(std::int32_t value, unsigned char* bytes) {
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
  errno = savedErrno;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void ComposeRecord(StartPosRecord* record, std::int32_t key, std::int32_t position,
                   const char* title, const char* extra) {
  record->nTitleId = key;
  record->nStartPos = position;
  if (extra == nullptr) extra = "";
  const std::size_t extraLength = strnlen(extra, kRecordExtraSize);
  std::memcpy(record->szExtra, extra, extraLength);
  if (extraLength < kRecordExtraSize) record->szExtra[extraLength] = '\0';
  CopyTextToField(title, record->szTitle, kTitleBufferSize);
}

void CopyStoredTitle(const StartPosRecord& record, char* result) {
  // The field is wider than the result, so the copy never reads past it.
  static_assert(kTitleBufferSize <= kRecordTitleSize);
  CopyTextToField(record.szTitle, result, kTitleBufferSize);
}

}  // namespace cv
