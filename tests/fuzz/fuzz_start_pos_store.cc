// The start-position store over an arbitrary "CinevoWiz.bin": any length,
// torn tails, duplicate keys, unterminated titles, texts of any bytes. The
// input is the file and then a run of lookups and writes; after each step
// the file is checked against what the store may do to it:
//   - a lookup leaves the file byte for byte as it was and answers from the
//     cache or from the first whole record with the key;
//   - a write changes exactly one record: the first whole one with the key,
//     or a new one where the whole records end (over a torn tail); the file
//     never gets shorter and every other record keeps its bytes;
//   - the written record is whole and holds what was asked for;
//   - titles handed back and log lines are standard UTF-8.
//
// The input is read with libFuzzer's FuzzedDataProvider; the store runs over
// files in memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bridge/start_pos_record.h"
#include "bridge/start_pos_store.h"
#include "bridge/testing/utf8_check.h"
#include "bridge/text_field.h"
#include "platform/testing/mem_env.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kRec = cv::kStartPosRecordSize;

void Check(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}

constexpr const char* kFolder = "/store";
const std::string kStorePath = std::string(kFolder) + "/" + cv::kStoreFileName;

bool ReadFile(const cv::MemEnv& env, Bytes* bytes) {
  const std::optional<std::string> contents = env.Contents(kStorePath);
  bytes->clear();
  if (!contents) return false;
  bytes->assign(contents->begin(), contents->end());
  return true;
}

std::int32_t KeyAt(const Bytes& file, std::size_t index) {
  cv::StartPosRecord record;
  cv::DecodeRecord(file.data() + index * kRec, &record);
  return record.nTitleId;
}

// Index of the first whole record with `key`, or the count of whole records.
std::size_t FirstMatch(const Bytes& file, std::int32_t key) {
  const std::size_t whole = file.size() / kRec;
  for (std::size_t i = 0; i < whole; ++i)
    if (KeyAt(file, i) == key) return i;
  return whole;
}

std::size_t Terminated(const char* field, std::size_t width) { return strnlen(field, width); }

// The record just written holds the key, the position, and the texts as
// standard UTF-8 cut between whole characters: the extra text within 8 bytes
// (terminated when shorter), the title within 119.
void CheckWrittenRecord(const unsigned char* bytes, std::int32_t key, std::int32_t position,
                        const std::string& title, const std::string& extra) {
  cv::StartPosRecord record;
  cv::DecodeRecord(bytes, &record);
  Check(record.nTitleId == key);
  Check(record.nStartPos == position);
  char wantExtra[cv::kRecordExtraSize + 1];
  const std::size_t extraLength = cv::CopyTextToField(extra.c_str(), wantExtra, sizeof wantExtra);
  Check(std::memcmp(record.szExtra, wantExtra, extraLength) == 0);
  if (extraLength < cv::kRecordExtraSize) Check(record.szExtra[extraLength] == '\0');
  char wantTitle[cv::kTitleBufferSize];
  cv::CopyTextToField(title.c_str(), wantTitle, sizeof wantTitle);
  Check(Terminated(record.szTitle, cv::kRecordTitleSize) <= cv::kStoredTitleMax);
  Check(std::strcmp(record.szTitle, wantTitle) == 0);
  Check(cv::IsStandardUtf8(record.szTitle));
}

// A write changed one record at `index` and nothing else.
void CheckOneRecordChanged(const Bytes& before, const Bytes& after, std::size_t index) {
  const std::size_t from = index * kRec;
  Check(after.size() >= before.size());
  Check(after.size() == std::max(before.size(), from + kRec));
  if (from > 0) Check(std::memcmp(after.data(), before.data(), from) == 0);
  // Whatever lay behind the record (only ever the rest of a torn tail that
  // the record covered, or whole records after an in-place rewrite) stays.
  if (before.size() > from + kRec)
    Check(std::memcmp(after.data() + from + kRec, before.data() + from + kRec,
                      before.size() - from - kRec) == 0);
}

std::string IdText(FuzzedDataProvider& in, const Bytes& file) {
  const std::uint8_t choice = in.ConsumeIntegral<std::uint8_t>();
  const std::size_t whole = file.size() / kRec;
  switch (choice % 4) {
    case 0:  // the key of a record in the file (duplicates included)
      if (whole > 0) return std::to_string(KeyAt(file, (choice / 4) % whole));
      return "1";
    case 1:
      return std::to_string(choice / 4 % 8);
    default:  // any text: blanks, signs, overflow, no digits
      return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 23));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool noFile = in.ConsumeBool();
  // A trailing separator still names the file in the folder.
  const bool trailingSlash = in.ConsumeBool();
  const std::string initial =
      in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 4095));
  cv::MemEnv env;
  if (!noFile) env.Put(kStorePath, initial);
  const std::string dir = trailingSlash ? std::string(kFolder) + "/" : std::string(kFolder);
  cv::StartPosStore store(env);

  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    Bytes before;
    const bool existed = ReadFile(env, &before);
    const int op = in.ConsumeIntegralInRange(0, 4);
    const std::string id = IdText(in, before);
    const std::string title = in.ConsumeBytesAsString(in.ConsumeIntegral<std::uint8_t>());
    const std::string extra =
        in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 19));
    const std::int32_t position = in.ConsumeIntegral<std::int32_t>();
    const std::int32_t key = cv::StartPosKey(id.c_str());
    const cv::StartPosRecord cached = store.CachedRecord();
    const std::size_t match = FirstMatch(before, key);
    const bool inFile = existed && match < before.size() / kRec;

    // What a lookup of `key` must answer.
    std::int32_t expected = -1;
    if (cached.nTitleId == key) {
      expected = cached.nStartPos;
    } else if (existed) {
      expected = 0;
      if (inFile) {
        cv::StartPosRecord found;
        cv::DecodeRecord(before.data() + match * kRec, &found);
        expected = found.nStartPos;
      }
    }

    Bytes after;
    if (op == 0) {
      Check(store.GetStartPos(dir.c_str(), id.c_str()) == expected);
    } else if (op == 1) {
      char result[cv::kTitleBufferSize + 8];
      std::memset(result, 0x5A, sizeof result);
      store.GetStartPosTitle(dir.c_str(), id.c_str(), result);
      const std::size_t length = Terminated(result, cv::kTitleBufferSize);
      Check(length < cv::kTitleBufferSize);
      for (std::size_t i = cv::kTitleBufferSize; i < sizeof result; ++i) Check(result[i] == 0x5A);
      Check(cv::IsStandardUtf8(std::string_view(result, length)));
      if (cached.nTitleId != key && !inFile) Check(length == 0);
    } else {
      std::int32_t written = position;
      if (op == 2) {
        store.WriteStartPos(dir.c_str(), id.c_str(), title.c_str(), position, extra.c_str());
      } else if (op == 3) {
        store.SetStartPos(dir.c_str(), id.c_str(), title.c_str(), extra.c_str());
        written = expected < 0 ? 0 : expected;  // the position of its own lookup
      } else {
        store.SavePlayerStartPos(dir.c_str(), id.c_str(), title.c_str(), extra.c_str(),
                                 [position] { return position; });
      }
      Check(ReadFile(env, &after));
      const std::size_t index = existed ? match : 0;
      CheckOneRecordChanged(existed ? before : Bytes{}, after, index);
      CheckWrittenRecord(after.data() + index * kRec, key, written, title, extra);
      // The cache holds what the file holds now.
      cv::StartPosRecord now = store.CachedRecord();
      unsigned char encoded[kRec];
      cv::EncodeRecord(now, encoded);
      Check(std::memcmp(encoded, after.data() + index * kRec, kRec) == 0);
      continue;
    }
    // Lookups never change the file.
    const bool still = ReadFile(env, &after);
    Check(still == existed && after == before);
  }
  for (const std::string& line : env.recorded_log().Lines()) {
    Check(line.size() < 255 + cv::kStorePathSize);
    Check(cv::IsStandardUtf8(line));
  }
  return 0;
}
