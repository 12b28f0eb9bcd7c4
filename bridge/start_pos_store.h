// The start-position store: per title, the last position in whole seconds
// with the title's text and a short extra text, in the flat record file
// "CinevoWiz.bin" of the store directory (records in order of first store,
// rewritten in place, appended at the end, never removed).
//
// One record in memory, recCache, is the buffer of every read and write: it
// holds the last record read from or written to the file (all zero at
// first) and answers lookups of its key without opening the file. One mutex
// covers recCache and the file, so calls from several host threads never
// interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "bridge/start_pos_record.h"
#include "platform/env.h"
#include "platform/mutex.h"

namespace cv {

inline constexpr const char* kStoreFileName = "CinevoWiz.bin";
inline constexpr std::size_t kStorePathSize = 256;  // 255 bytes + terminator

// Builds "<dir>/CinevoWiz.bin" ("CinevoWiz.bin" alone for an empty dir) into
// `path` of kStorePathSize bytes. False, with `path` empty, when the whole
// path does not fit: such a path names no file the store may open.
bool BuildStorePath(const char* dir, char* path);

class StartPosStore {
 public:
  // Files and log lines go through `env`.
  explicit StartPosStore(Env& env);

  // The host's four operations; `dir` is the store directory of this call.
  // Each is one locked step, log lines included.

  // "GetStartPos %s returning %d".
  std::int32_t GetStartPos(const char* dir, const char* id) EXCLUDES(mutex_);
  // Fills `result` (kTitleBufferSize bytes) with the stored title, empty for
  // none. "GetStartPosTitle returning %s".
  void GetStartPosTitle(const char* dir, const char* id, char* result) EXCLUDES(mutex_);
  // Rewrites the record of `id` with the position its own lookup finds (-1
  // when the file cannot be opened, 0 when there is no record) and the
  // texts given. "SetStartPos %s setting %d".
  void SetStartPos(const char* dir, const char* id, const char* title, const char* extra)
      EXCLUDES(mutex_);
  // Stores the block's current position: `position` is asked once for the
  // log line and once for the record. "SavePlayerStartPos %s %s setting %d".
  void SavePlayerStartPos(const char* dir, const char* id, const char* title, const char* extra,
                          const std::function<std::int32_t()>& position) EXCLUDES(mutex_);

  // The three store operations, each locked on its own.
  std::int32_t ReadStartPos(const char* dir, const char* id) EXCLUDES(mutex_);
  void ReadStartPosTitle(const char* dir, const char* id, char* result) EXCLUDES(mutex_);
  void WriteStartPos(const char* dir, const char* id, const char* title, std::int32_t position,
                     const char* extra) EXCLUDES(mutex_);

  // A copy of recCache, for tests.
  StartPosRecord CachedRecord() EXCLUDES(mutex_);

 private:
  enum class ScanResult { kFound, kNotFound, kReadError };

  std::int32_t ReadStartPosLocked(const char* dir, std::int32_t key) REQUIRES(mutex_);
  void ReadStartPosTitleLocked(const char* dir, std::int32_t key, char* result) REQUIRES(mutex_);
  void WriteStartPosLocked(const char* dir, std::int32_t key, const char* title,
                           std::int32_t position, const char* extra) REQUIRES(mutex_);
  std::unique_ptr<File> OpenStore(const char* dir);
  ScanResult Scan(File& file, std::int32_t key, std::int64_t* offset) REQUIRES(mutex_);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Env& env_;
  Mutex mutex_;
  StartPosRecord recCache GUARDED_BY(mutex_){};
};

}  // namespace cv
