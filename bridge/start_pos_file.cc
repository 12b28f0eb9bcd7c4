/*
 * Carries out the store's file operations on POSIX descriptors. PosixFiles opens or creates a
 * path, and Wrap turns the descriptor into a PosixStoreFile that owns it, or a failure into null.
 * Reads and writes name their own offset, so they neither use nor move the descriptor's file
 * position.
 */
#include "bridge/start_pos_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace cv {
namespace {

class PosixStoreFile final : public StoreFile {
 public:
  explicit PosixStoreFile(int fd) : fd_(fd) {}
  ~PosixStoreFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  long ReadAt(std::int64_t offset, void* data, std::size_t size) override {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      // pread may give less than asked, so the loop goes on behind what it has: 140 bytes wanted
      // at offset 280 of a 300-byte file return 20.
      const ssize_t got = ::pread(fd_, bytes + done, size - done, offset + done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
  }

  bool WriteAt(std::int64_t offset, const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::pwrite(fd_, bytes + done, size - done, offset + done);
      if (put < 0 && errno == EINTR) continue;
      // Zero counts as failure too, or the loop could spin without progress. Bytes already written
      // stay in the file.
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  bool Truncate(std::int64_t length) override { return ::ftruncate(fd_, length) == 0; }

  bool Close() override {
    const int fd = fd_;
    // Cleared before closing, so the destructor cannot close a number that another open may have
    // been given since.
    fd_ = -1;
    // After close() the descriptor is gone whatever it returns; EINTR is
    // not retried.
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::unique_ptr<StoreFile> Wrap(int fd) {
  if (fd < 0) return nullptr;
  return std::make_unique<PosixStoreFile>(fd);
}

class PosixFiles final : public StoreFiles {
 public:
  std::unique_ptr<StoreFile> OpenForUpdate(const char* path) override {
    return Wrap(::open(path, O_RDWR | O_CLOEXEC));
  }
  std::unique_ptr<StoreFile> CreateNew(const char* path) override {
    // O_EXCL makes the check for an existing file and the creation one step.
    return Wrap(::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  }
};

}  // namespace

StoreFiles& PosixStoreFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace cv
