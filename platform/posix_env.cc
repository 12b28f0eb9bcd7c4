/*
 * Carries out Env with POSIX calls, handing failures back as errno values (ReadAt gives -1
 * instead). The opening calls go through Wrap, which gives the descriptor to a PosixFile that
 * closes it in its destructor at the latest. Reads, writes and copies loop, so a partial transfer
 * or an EINTR is carried on rather than reported. The clock sleeps on the StopSignal itself, so a
 * raise ends the sleep.
 */
#include "platform/posix_env.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace cv {
namespace {

// Puts all `size` bytes with `put(done)`, a write of the bytes from `done`
// on that returns what it wrote, again after EINTR. 0 or an errno value.
template <typename Put>
int PutAll(std::size_t size, Put put) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = put(done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    // Nothing written and no error: giving up here keeps the loop from spinning forever.
    if (wrote == 0) return EIO;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  long ReadAt(std::int64_t offset, void* data, std::size_t size) override {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got =
          ::pread(fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      // End of file: the count so far is returned, so 10 bytes asked at offset 6 of an 8-byte file
      // give 2.
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
  }

  int WriteAt(std::int64_t offset, const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    return PutAll(size, [&](std::size_t done) {
      return ::pwrite(fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
    });
  }

  int Append(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    // write() goes on from the descriptor's own offset, 0 after opening, which pread and pwrite
    // leave alone.
    return PutAll(size, [&](std::size_t done) { return ::write(fd_, bytes + done, size - done); });
  }

  int Truncate(std::int64_t length) override { return ::ftruncate(fd_, length) == 0 ? 0 : errno; }

  int Close() override {
    // fd_ is cleared before the close, so the destructor cannot close a number that another open
    // may have been given since.
    const int fd = fd_;
    fd_ = -1;
    // After close() the descriptor is gone whatever it returns; EINTR is
    // not retried.
    if (fd < 0) return EBADF;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

OpenResult Wrap(int fd) {
  OpenResult result;
  if (fd < 0) {
    result.error = errno;
  } else {
    result.file = std::make_unique<PosixFile>(fd);
  }
  return result;
}

// Copies the open file `in` into `out` whole.
int CopyBytes(int in, int out, off_t size) {
  for (off_t left = size; left > 0;) {
    const ssize_t sent =
        ::sendfile(out, in, nullptr, static_cast<std::size_t>(std::min<off_t>(left, 1 << 30)));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return errno;
    if (sent == 0) return EIO;  // the source shrank meanwhile
    left -= sent;
  }
  return 0;
}

}  // namespace

Clock::TimePoint PosixClock::Now() { return std::chrono::steady_clock::now(); }

bool PosixClock::WaitUntil(TimePoint deadline, StopSignal& stop) {
  // The condition never holds, so Wait returns false at the deadline and true on a raise; the
  // result is turned round.
  return !stop.Wait([] { return false; }, deadline);
}

OpenResult PosixEnv::OpenForUpdate(const char* path) {
  return Wrap(::open(path, O_RDWR | O_CLOEXEC));
}

OpenResult PosixEnv::CreateExclusive(const char* path) {
  return Wrap(::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

OpenResult PosixEnv::CreateTruncated(const char* path) {
  return Wrap(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

int PosixEnv::Rename(const char* from, const char* to) {
  return ::rename(from, to) == 0 ? 0 : errno;
}

int PosixEnv::Remove(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

int PosixEnv::CopyReplace(const char* from, const char* to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info = {};
  if (::fstat(in, &info) != 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  std::string part(to);
  const std::size_t slash = part.rfind('/');
  // The copy is made in the target's own directory, as rename() cannot cross file systems: for
  // "d/h" the part file lies in "d/", for a bare "h" in the current directory.
  part = (slash == std::string::npos ? std::string() : part.substr(0, slash + 1)) +
         ".CinevoVideo.XXXXXX";
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = CopyBytes(in, out, info.st_size);
  // mkostemp makes the file with mode 0600, so the source's permission bits are set before the
  // rename shows it as `to`.
  if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(part.c_str(), to) != 0) error = errno;
  // `to` is untouched until the rename succeeds, so a failure leaves only the part file to remove.
  if (error != 0) ::unlink(part.c_str());
  ::close(in);
  return error;
}

}  // namespace cv
