#include "bridge/fetch_to_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bridge/queue_log.h"

namespace cv {
namespace {

std::string SystemText(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);  // GNU form: returns the text
}

// Held inside the 32-bit range at both ends: a Content-Length text far
// below zero must not wrap round to a positive size.
std::int32_t Held32(long long value) {
  return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

// Writes all of `data`; false with errno set when the file refuses.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int CreateTempFile() {
  return ::open(kDownloadTempFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Copies `from` into a new file in the directory of `to` and renames it over
// `to`; false with errno set, nothing left behind.
bool CopyOver(const char* from, const char* to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  std::string part(to);
  const std::size_t slash = part.rfind('/');
  part = (slash == std::string::npos ? std::string() : part.substr(0, slash + 1)) + ".CinevoVideo.XXXXXX";
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  bool ok = out >= 0;
  int saved = errno;
  if (ok) {
    for (off_t left = info.st_size; ok && left > 0;) {
      const ssize_t sent = ::sendfile(out, in, nullptr, static_cast<std::size_t>(std::min<off_t>(left, 1 << 30)));
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        saved = sent < 0 ? errno : EIO;
        ok = false;
      } else {
        left -= sent;
      }
    }
    if (ok && ::fchmod(out, info.st_mode & 07777) != 0) saved = errno, ok = false;
    if (::close(out) != 0 && ok) saved = errno, ok = false;
    if (ok && ::rename(part.c_str(), to) != 0) saved = errno, ok = false;
    if (!ok) ::unlink(part.c_str());
  }
  ::close(in);
  errno = saved;
  return ok;
}

}  // namespace

bool MoveFileTo(const char* from, const char* to, std::string& error) {
  if (::rename(from, to) == 0) return true;
  if (errno == EXDEV && CopyOver(from, to)) {
    ::unlink(from);
    return true;
  }
  error = SystemText(errno);
  return false;
}

bool FetchToFile(HttpClient& client, const char* url, const char* destPath,
                 std::atomic<std::int32_t>& total, std::atomic<std::int32_t>& loaded,
                 std::atomic<bool>& cancel) {
  std::string error;
  if (!client.OpenSession(error)) {
    LogQueueLine("Unable to open Internet connection (%s)", error.c_str());
    return false;
  }

  std::string lengthText;
  if (client.RequestSize(url, lengthText) && lengthText.size() < 32) {
    total.store(Held32(std::atoll(lengthText.c_str())));
    LogQueueLine("File size to read: %s bytes", lengthText.c_str());
  } else {
    total.store(-1);
    WriteLog("Error: Unable to retrieve file size ! ");
  }

  // The temporary file is made afresh once the response has begun.
  int fd = -1;
  bool createFailed = false;
  bool cancelSeen = false;
  int writeError = 0;
  long long count = 0;
  loaded.store(0);
  const HttpChunkHandler onChunk = [&](const char* data, std::size_t size) {
    if (fd < 0 && (fd = CreateTempFile()) < 0) {
      createFailed = true;
      return false;
    }
    if (!WriteAll(fd, data, size)) {
      writeError = errno;
      return false;
    }
    count += static_cast<long long>(size);
    loaded.store(Held32(count));
    if (cancel.load()) {
      cancelSeen = true;
      return false;
    }
    return true;
  };
  HttpResult result = client.RequestBody(url, onChunk);

  if (result.outcome == HttpOutcome::kComplete && fd < 0 && (fd = CreateTempFile()) < 0) {
    createFailed = true;
  }
  if (fd >= 0 && ::close(fd) != 0 && result.outcome == HttpOutcome::kComplete) writeError = errno;

  if (createFailed) {
    LogQueueLine("Unable to create file %s", destPath);
    return false;
  }
  if (cancelSeen) {
    cancel.store(false);
    WriteLog("Recieved command to cancel file download...");
    return false;
  }
  if (writeError != 0) {
    LogQueueLine("File read failed after %d bytes (%s)", loaded.load(), SystemText(writeError).c_str());
    return false;
  }
  switch (result.outcome) {
    case HttpOutcome::kComplete:
      break;
    case HttpOutcome::kNoSession:
      LogQueueLine("Unable to open Internet connection (%s)", result.error.c_str());
      return false;
    case HttpOutcome::kOpenFailed:
      LogQueueLine("Unable to open URL %s (%s)", url, result.error.c_str());
      return false;
    case HttpOutcome::kReadFailed:
    case HttpOutcome::kStopped:
      LogQueueLine("File read failed after %d bytes (%s)", loaded.load(), result.error.c_str());
      return false;
  }

  if (!MoveFileTo(kDownloadTempFile, destPath, error)) {
    LogQueueLine("Failed to copyfile to destination (%s)", error.c_str());
    return false;
  }
  return true;
}

}  // namespace cv
