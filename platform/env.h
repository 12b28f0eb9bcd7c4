// The environment the library's decisions run over: files, a clock with a
// stoppable wait, and a log sink taking whole lines. The real one is POSIX
// (posix_env.h); tests use files in memory with injected faults and a clock
// they move by hand (mem_env.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/log_sink.h"
#include "platform/mutex.h"

namespace cv {

// One open file. Errors are errno values (0: none).
class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  // Returns the count, or -1 on a read error.
  virtual long ReadAt(std::int64_t offset, void* data, std::size_t size) = 0;
  // Writes all `size` bytes at `offset`.
  virtual int WriteAt(std::int64_t offset, const void* data, std::size_t size) = 0;
  // Writes all `size` bytes at the end of what this handle has written.
  virtual int Append(const void* data, std::size_t size) = 0;
  // Cuts the file to `length` bytes.
  virtual int Truncate(std::int64_t length) = 0;
  // Closes the file; an error means the data may not have reached it.
  // Called at most once; the destructor closes a file left open.
  virtual int Close() = 0;
};

struct OpenResult {
  std::unique_ptr<File> file;  // null on failure
  int error = 0;
};

// A flag that ends waits: raised from any thread, it wakes every wait on it.
class StopSignal {
 public:
  void Raise() EXCLUDES(mutex_);
  void Clear() EXCLUDES(mutex_);
  bool Raised() const EXCLUDES(mutex_);

  // Waits until raised, `ready()` holds, or `deadline` has passed (never for
  // time_point::max()). True when raised. `ready` is asked with the signal's
  // lock held.
  bool Wait(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline)
      EXCLUDES(mutex_);
  // Makes waiters ask their `ready` again.
  void Poke() EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  CondVar wake_;
  bool raised_ GUARDED_BY(mutex_) = false;
};

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Sleeps until `deadline` or until `stop` is raised; false when stopped.
  virtual bool WaitUntil(TimePoint deadline, StopSignal& stop) = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // An existing file, for reading and writing.
  virtual OpenResult OpenForUpdate(const char* path) = 0;
  // A new empty file for reading and writing, only when no file of that
  // name exists; never empties an existing one.
  virtual OpenResult CreateExclusive(const char* path) = 0;
  // A file for writing from its start, created or emptied.
  virtual OpenResult CreateTruncated(const char* path) = 0;
  // Renames within one file system (EXDEV across two).
  virtual int Rename(const char* from, const char* to) = 0;
  // Copies `from` into a new file beside `to` and renames it over `to`:
  // `to` is either replaced whole or left as it was.
  virtual int CopyReplace(const char* from, const char* to) = 0;
  virtual int Remove(const char* path) = 0;

  virtual Clock& clock() = 0;
  virtual LogSink& log() = 0;
};

// The system's text for an errno value.
std::string ErrorText(int error);

}  // namespace cv
