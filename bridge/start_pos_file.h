// The few file operations the start-position store needs, behind an
// interface so tests can put faults (a full disk, a failing close) under the
// real files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cv {

class StoreFile {
 public:
  virtual ~StoreFile() = default;
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  // Returns the count, or -1 on a read error.
  virtual long ReadAt(std::int64_t offset, void* data, std::size_t size) = 0;
  // Writes all `size` bytes at `offset`; false when they were not all written.
  virtual bool WriteAt(std::int64_t offset, const void* data, std::size_t size) = 0;
  // Cuts the file to `length` bytes.
  virtual bool Truncate(std::int64_t length) = 0;
  // Closes the file; false when closing reported an error (data not
  // written). Called at most once; the destructor closes a file left open.
  virtual bool Close() = 0;
};

class StoreFiles {
 public:
  virtual ~StoreFiles() = default;
  // Opens an existing file for reading and writing; null when it cannot be
  // opened that way.
  virtual std::unique_ptr<StoreFile> OpenForUpdate(const char* path) = 0;
  // Creates the file, empty, for reading and writing, only when no file of
  // that name exists; null otherwise. Never empties an existing file.
  virtual std::unique_ptr<StoreFile> CreateNew(const char* path) = 0;
};

// The real files (POSIX).
StoreFiles& PosixStoreFiles();

}  // namespace cv
