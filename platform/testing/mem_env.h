// An environment for tests: files in memory with injected faults (an open
// that fails, a disk that fills up, a write that fails after N bytes, a
// close that fails), a clock that moves only when the test moves it, and a
// log that keeps its lines. Works the same for every user, root or not.
#pragma once

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/mutex.h"
#include "platform/testing/recording_log.h"

namespace cv {

// Time that moves only by Advance() and Step(). A wait returns once the
// time has reached its deadline (or its stop is raised).
class ManualClock final : public Clock {
 public:
  TimePoint Now() override EXCLUDES(mutex_);
  bool WaitUntil(TimePoint deadline, StopSignal& stop) override EXCLUDES(mutex_);

  void Advance(std::chrono::nanoseconds by) EXCLUDES(mutex_);
  // Waits (in real time, up to `limit`) for a wait that began after the
  // last Step, moves the time to its deadline and so lets it return. False
  // when no such wait came.
  bool Step(std::chrono::milliseconds limit = std::chrono::seconds(30)) EXCLUDES(mutex_);
  // Waits begun so far.
  long waits() const EXCLUDES(mutex_);
  // Waits (in real time, up to `limit`) until `count` waits have begun: a
  // thread that waits again has finished what it did since the last one.
  bool AwaitWaits(long count, std::chrono::milliseconds limit = std::chrono::seconds(30))
      EXCLUDES(mutex_);

 private:
  void PokeWaiters() EXCLUDES(mutex_);

  mutable Mutex mutex_;
  CondVar waitBegan_;
  TimePoint now_ GUARDED_BY(mutex_){};
  long waits_ GUARDED_BY(mutex_) = 0;
  long stepped_ GUARDED_BY(mutex_) = 0;  // waits_ at the last Step
  std::optional<TimePoint> latestDeadline_ GUARDED_BY(mutex_);
  std::vector<StopSignal*> waiters_ GUARDED_BY(mutex_);
};

// Faults of one path. Errors are errno values; 0 means none.
struct PathFaults {
  int openError = 0;                // OpenForUpdate fails
  int createError = 0;              // CreateExclusive, CreateTruncated and CopyReplace onto it fail
  int readError = 0;                // reads fail
  long writeBytesBeforeError = -1;  // >= 0: that many more bytes go in, then writes fail
  int writeError = ENOSPC;          // ... with this error
  int closeError = 0;               // Close reports this, after the data went in
  int renameError = 0;              // Rename onto it fails (EXDEV: another file system)
};

class MemEnv final : public Env {
 public:
  OpenResult OpenForUpdate(const char* path) override EXCLUDES(mutex_);
  OpenResult CreateExclusive(const char* path) override EXCLUDES(mutex_);
  OpenResult CreateTruncated(const char* path) override EXCLUDES(mutex_);
  int Rename(const char* from, const char* to) override EXCLUDES(mutex_);
  int CopyReplace(const char* from, const char* to) override EXCLUDES(mutex_);
  int Remove(const char* path) override EXCLUDES(mutex_);
  Clock& clock() override { return clock_; }
  LogSink& log() override { return log_; }

  void Put(const std::string& path, const std::string& bytes) EXCLUDES(mutex_);
  std::optional<std::string> Contents(const std::string& path) const EXCLUDES(mutex_);
  std::vector<std::string> Paths() const EXCLUDES(mutex_);  // sorted

  void SetFaults(const std::string& path, const PathFaults& faults) EXCLUDES(mutex_);
  void ClearFaults() EXCLUDES(mutex_);
  // Room left on the one disk for growth of the files; none set: no limit.
  // A write that outgrows it puts in what fits and fails with ENOSPC.
  void SetFreeSpace(std::optional<long> bytes) EXCLUDES(mutex_);
  int opens() const EXCLUDES(mutex_);  // opens and creations tried so far

  ManualClock& manual_clock() { return clock_; }
  RecordingLog& recorded_log() { return log_; }

 private:
  class MemFile;
  struct Node {
    std::string bytes;
  };

  OpenResult Open(const char* path, bool mustExist, bool exclusive, bool truncate) EXCLUDES(mutex_);
  PathFaults FaultsOf(const std::string& path) const REQUIRES(mutex_);
  // Writes at `offset` under the disk's limits and the file's faults.
  int WriteLocked(const std::string& path, Node& node, std::int64_t offset, const char* data,
                  std::size_t size) REQUIRES(mutex_);

  // Guards the table and every file's bytes (Node), which the open files share.
  mutable Mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> files_ GUARDED_BY(mutex_);
  std::map<std::string, PathFaults> faults_ GUARDED_BY(mutex_);
  // Bytes written per path while it has a write budget.
  std::map<std::string, long> written_ GUARDED_BY(mutex_);
  std::optional<long> freeSpace_ GUARDED_BY(mutex_);
  int opens_ GUARDED_BY(mutex_) = 0;
  ManualClock clock_;
  RecordingLog log_;
};

}  // namespace cv
