// Shared by the start-position store tests: a recording log, the real files
// with counted opens, record bytes, temporary folders.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/start_pos_record.h"
#include "bridge/start_pos_store.h"
#include "platform/posix_env.h"

namespace cv::store_test {

namespace fs = std::filesystem;

// ---- log sink ----------------------------------------------------------------

inline std::mutex g_logMutex;
// One log for the whole test program, touched only under g_logMutex. Lines stay until TakeLog, so
// those of an earlier test remain if nobody took them.
inline std::vector<std::string> g_log;

// A plain function because ProbeEnv hands its address to the log sink. The text is copied into the
// list, so the caller may reuse its buffer afterwards.
inline void RecordLog(const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(text);
}

// Returns the lines since the previous call and leaves the log empty. Both happen under one lock,
// so a line written meanwhile lands in this result or in the next, never in neither.
inline std::vector<std::string> TakeLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return std::exchange(g_log, {});
}

// ---- the real files with counted opens and slow reads --------------------------

// A pause after each read widens the windows of races between threads.
class ProbeFile final : public File {
 public:
  // The flag is held by reference to ProbeEnv::slowReads: changing it also affects files already
  // open, and the env must outlive every file it opened.
  ProbeFile(std::unique_ptr<File> inner, const bool& slowReads)
      : inner_(std::move(inner)), slowReads_(slowReads) {}
  long ReadAt(std::int64_t offset, void* data, std::size_t size) override {
    const long got = inner_->ReadAt(offset, data, size);
    if (slowReads_) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return got;
  }
  int WriteAt(std::int64_t offset, const void* data, std::size_t size) override {
    return inner_->WriteAt(offset, data, size);
  }
  int Append(const void* data, std::size_t size) override { return inner_->Append(data, size); }
  int Truncate(std::int64_t length) override { return inner_->Truncate(length); }
  int Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<File> inner_;
  const bool& slowReads_;
};

// The POSIX files, every open and creation counted; log lines go to RecordLog.
class ProbeEnv final : public Env {
 public:
  OpenResult OpenForUpdate(const char* path) override { return Wrap(real_.OpenForUpdate(path)); }
  OpenResult CreateExclusive(const char* path) override {
    return Wrap(real_.CreateExclusive(path));
  }
  OpenResult CreateTruncated(const char* path) override {
    return Wrap(real_.CreateTruncated(path));
  }
  int Rename(const char* from, const char* to) override { return real_.Rename(from, to); }
  int CopyReplace(const char* from, const char* to) override { return real_.CopyReplace(from, to); }
  int Remove(const char* path) override { return real_.Remove(path); }
  Clock& clock() override { return real_.clock(); }
  LogSink& log() override { return sink_; }

  std::atomic<int> opens{0};
  // A plain bool that the files read without a lock: set it before the threads start.
  bool slowReads = false;

 private:
  // Counts attempts, failed ones too. A null file stays null, so the store still sees the failure;
  // only an opened file gets the probe around it.
  OpenResult Wrap(OpenResult opened) {
    ++opens;
    if (opened.file != nullptr)
      opened.file = std::make_unique<ProbeFile>(std::move(opened.file), slowReads);
    return opened;
  }

  // Must stand before real_, which is constructed with it: members are built in the order of their
  // declaration and destroyed in reverse.
  FunctionLogSink sink_{&RecordLog};
  PosixEnv real_{sink_};
};

// ---- records and file bytes -----------------------------------------------------

struct Rec {
  std::int32_t key;
  std::int32_t pos;
  std::string extra;
  std::string title;
};

// The bytes of a store file with these records in order. `tail` follows as it is, for a file whose
// size is not a whole number of records.
inline std::string Bytes(const std::vector<Rec>& records, const std::string& tail = "") {
  std::string out;
  for (const Rec& r : records) {
    // Zeroed first, so a shorter text is followed by zeros. An extra text of 8 bytes or more fills
    // its 8 bytes and gets no terminator here.
    StartPosRecord record{};
    record.nTitleId = r.key;
    record.nStartPos = r.pos;
    std::memcpy(record.szExtra, r.extra.data(), std::min<std::size_t>(r.extra.size(), 8));
    std::memcpy(record.szTitle, r.title.data(), std::min<std::size_t>(r.title.size(), 124));
    RecordBytes bytes;
    EncodeRecord(record, bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return out + tail;
}

// A file that cannot be opened gives nullopt, an empty one an empty string, so a test can tell the
// two apart.
inline std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held, since opening it this way truncates it. A failure is not
// reported.
inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file holds exactly `want` and then `tail`. Meaningful bytes only: the
// text fields up to their terminators (the extra text's 8 bytes when it has
// no terminator).
inline void ExpectFile(const std::optional<std::string>& bytes, const std::vector<Rec>& want,
                       const std::string& tail = "") {
  ASSERT_TRUE(bytes.has_value()) << "no store file";
  // Ends the check before the loop when the size is wrong, so that DecodeRecord never reads past
  // the bytes. As in any helper, ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(bytes->size(), want.size() * kStartPosRecordSize + tail.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    StartPosRecord got;
    DecodeRecord(reinterpret_cast<const unsigned char*>(bytes->data()) + i * kStartPosRecordSize,
                 &got);
    const Rec& w = want[i];
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got.nTitleId, w.key);
    EXPECT_EQ(got.nStartPos, w.pos);
    if (w.extra.size() >= 8) {
      EXPECT_EQ(std::string(got.szExtra, 8), w.extra.substr(0, 8));
    } else {
      // Compares the terminator as well: for "ab" the three bytes 'a', 'b', 0 must match, so a
      // longer stored text fails, while bytes behind the terminator do not matter.
      EXPECT_EQ(std::string(got.szExtra, w.extra.size() + 1), w.extra + '\0');
    }
    EXPECT_EQ(std::string(got.szTitle, strnlen(got.szTitle, sizeof got.szTitle)), w.title);
  }
  EXPECT_EQ(bytes->substr(want.size() * kStartPosRecordSize), tail);
}

// ---- temporary directory ----------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a string of its own that it may
    // change.
    std::string pattern = (fs::temp_directory_path() / "cv_store_XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
  }
  ~TempDir() {
    std::error_code ignored;
    // Gives the owner's rights back first, in case a test took them away: without them the entries
    // could not be removed. The error codes keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path store() const { return path_ / kStoreFileName; }

 private:
  fs::path path_;
};

}  // namespace cv::store_test
