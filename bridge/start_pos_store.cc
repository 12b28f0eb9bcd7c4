#include "bridge/start_pos_store.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/text_field.h"
#include "platform/text_format.h"

namespace cv {
namespace {

constexpr std::size_t kLogLineSize = 255;  // 254 bytes of text + terminator
constexpr std::size_t kScanChunkRecords = 32;

const char* Separator(const char* dir) { return dir[0] != '\0' ? "/" : ""; }

}  // namespace

bool BuildStorePath(const char* dir, char* path) {
  if (dir == nullptr) dir = "";
  const int length =
      std::snprintf(path, kStorePathSize, "%s%s%s", dir, Separator(dir), kStoreFileName);
  if (length < 0 || static_cast<std::size_t>(length) >= kStorePathSize) {
    path[0] = '\0';
    return false;
  }
  return true;
}

StartPosStore::StartPosStore(Env& env) : env_(env) {}

void StartPosStore::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  // A longer line is cut after its last whole character that fits.
  char line[kLogLineSize];
  CopyTextToField(text.c_str(), line, sizeof line);
  env_.log().Line(line);
}

std::int32_t StartPosStore::GetStartPos(const char* dir, const char* id) {
  MutexLock lock(mutex_);
  const std::int32_t position = ReadStartPosLocked(dir, StartPosKey(id));
  Log("GetStartPos %s returning %d", id != nullptr ? id : "", position);
  return position;
}

void StartPosStore::GetStartPosTitle(const char* dir, const char* id, char* result) {
  MutexLock lock(mutex_);
  ReadStartPosTitleLocked(dir, StartPosKey(id), result);
  Log("GetStartPosTitle returning %s", result);
}

void StartPosStore::SetStartPos(const char* dir, const char* id, const char* title,
                                const char* extra) {
  MutexLock lock(mutex_);
  const std::int32_t key = StartPosKey(id);
  const std::int32_t position = ReadStartPosLocked(dir, key);
  Log("SetStartPos %s setting %d", title != nullptr ? title : "", position);
  // -1 only says that the file could not be opened; a record created now
  // starts at 0 like any record without an earlier position.
  WriteStartPosLocked(dir, key, title, position < 0 ? 0 : position, extra);
}

void StartPosStore::SavePlayerStartPos(const char* dir, const char* id, const char* title,
                                       const char* extra,
                                       const std::function<std::int32_t()>& position) {
  MutexLock lock(mutex_);
  Log("SavePlayerStartPos %s %s setting %d", id != nullptr ? id : "", title != nullptr ? title : "",
      position());
  WriteStartPosLocked(dir, StartPosKey(id), title, position(), extra);
}

std::int32_t StartPosStore::ReadStartPos(const char* dir, const char* id) {
  MutexLock lock(mutex_);
  return ReadStartPosLocked(dir, StartPosKey(id));
}

void StartPosStore::ReadStartPosTitle(const char* dir, const char* id, char* result) {
  MutexLock lock(mutex_);
  ReadStartPosTitleLocked(dir, StartPosKey(id), result);
}

void StartPosStore::WriteStartPos(const char* dir, const char* id, const char* title,
                                  std::int32_t position, const char* extra) {
  MutexLock lock(mutex_);
  WriteStartPosLocked(dir, StartPosKey(id), title, position, extra);
}

StartPosRecord StartPosStore::CachedRecord() {
  MutexLock lock(mutex_);
  return recCache;
}

std::unique_ptr<File> StartPosStore::OpenStore(const char* dir) {
  char path[kStorePathSize];
  if (!BuildStorePath(dir, path)) return nullptr;
  return env_.OpenForUpdate(path).file;
}

// Reads the records from the first into recCache until one has `key`. A
// record cut short by the end of the file is not taken. `offset` becomes the
// offset of the matching record, or where the first incomplete or missing
// record begins.
StartPosStore::ScanResult StartPosStore::Scan(File& file, std::int32_t key, std::int64_t* offset) {
  unsigned char chunk[kScanChunkRecords * kStartPosRecordSize];
  std::int64_t at = 0;
  for (;;) {
    const long got = file.ReadAt(at, chunk, sizeof chunk);
    *offset = at;
    if (got < 0) return ScanResult::kReadError;
    const std::size_t whole = static_cast<std::size_t>(got) / kStartPosRecordSize;
    for (std::size_t i = 0; i < whole; ++i, at += kStartPosRecordSize) {
      DecodeRecord(chunk + i * kStartPosRecordSize, &recCache);
      if (recCache.nTitleId == key) {
        *offset = at;
        return ScanResult::kFound;
      }
    }
    *offset = at;
    if (static_cast<std::size_t>(got) < sizeof chunk) return ScanResult::kNotFound;
  }
}

std::int32_t StartPosStore::ReadStartPosLocked(const char* dir, std::int32_t key) {
  if (recCache.nTitleId == key) return recCache.nStartPos;
  std::unique_ptr<File> file = OpenStore(dir);
  if (file == nullptr) return -1;
  std::int64_t offset = 0;
  const ScanResult found = Scan(*file, key, &offset);
  file->Close();
  if (found == ScanResult::kReadError) return -1;
  return found == ScanResult::kFound ? recCache.nStartPos : 0;
}

void StartPosStore::ReadStartPosTitleLocked(const char* dir, std::int32_t key, char* result) {
  result[0] = '\0';
  if (recCache.nTitleId != key) {
    std::unique_ptr<File> file = OpenStore(dir);
    if (file == nullptr) return;
    std::int64_t offset = 0;
    const ScanResult found = Scan(*file, key, &offset);
    file->Close();
    if (found != ScanResult::kFound) return;
  }
  CopyStoredTitle(recCache, result);
  Log("GetStartPosTitle %d %s", key, result);
}

void StartPosStore::WriteStartPosLocked(const char* dir, std::int32_t key, const char* title,
                                        std::int32_t position, const char* extra) {
  char path[kStorePathSize];
  std::unique_ptr<File> file;
  if (BuildStorePath(dir, path)) {
    file = env_.OpenForUpdate(path).file;
    // A missing file is created, and the record goes into it at once. The
    // creation is exclusive: a file that exists but cannot be opened for
    // update is left as it is.
    if (file == nullptr) file = env_.CreateExclusive(path).file;
  }
  if (file == nullptr) {
    // The whole path, also when it was too long to open.
    char line[kLogLineSize + kStorePathSize];
    const char* shownDir = dir != nullptr ? dir : "";
    std::snprintf(line, sizeof line, "SetStartPos: Unable to open file %s%s%s", shownDir,
                  Separator(shownDir), kStoreFileName);
    env_.log().Line(line);
    return;
  }

  std::int64_t offset = 0;
  const ScanResult found = Scan(*file, key, &offset);
  const StartPosRecord lastRead = recCache;
  bool written = false;
  if (found != ScanResult::kReadError) {
    ComposeRecord(&recCache, key, position, title, extra);
    RecordBytes bytes;
    EncodeRecord(recCache, bytes);
    written = file->WriteAt(offset, bytes, kStartPosRecordSize) == 0;
    // A record only partly appended would leave a torn tail behind.
    if (!written && found == ScanResult::kNotFound) file->Truncate(offset);
  }
  if (file->Close() != 0) written = false;
  if (!written) {
    // recCache must not claim what the file does not hold.
    recCache = lastRead;
    Log("SetStartPos: Unable to write file %s", path);
  }
}

}  // namespace cv
