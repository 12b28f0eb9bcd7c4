#include "bridge/fetch_to_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

namespace cv {
namespace {

// Held inside the 32-bit range at both ends: a Content-Length text far
// below zero must not wrap round to a positive size.
std::int32_t Held32(long long value) {
  return static_cast<std::int32_t>(std::clamp<long long>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

int MoveFileTo(Env& env, const char* from, const char* to) {
  int error = env.Rename(from, to);
  if (error == EXDEV) {
    error = env.CopyReplace(from, to);
    if (error == 0) env.Remove(from);
  }
  return error;
}

bool FetchToFile(Env& env, HttpClient& client, const char* url, const char* destPath,
                 std::atomic<std::int32_t>& total, std::atomic<std::int32_t>& loaded,
                 std::atomic<bool>& cancel) {
  LogSink& log = env.log();
  std::string error;
  if (!client.OpenSession(error)) {
    LogLine(log, "Unable to open Internet connection (%s)", error.c_str());
    return false;
  }

  std::string lengthText;
  if (client.RequestSize(url, lengthText) && lengthText.size() < 32) {
    total.store(Held32(std::atoll(lengthText.c_str())));
    LogLine(log, "File size to read: %s bytes", lengthText.c_str());
  } else {
    total.store(-1);
    log.Line("Error: Unable to retrieve file size ! ");
  }

  // The temporary file is made afresh once the response has begun.
  std::unique_ptr<File> temp;
  bool createFailed = false;
  bool cancelSeen = false;
  int writeError = 0;
  long long count = 0;
  loaded.store(0);
  const HttpChunkHandler onChunk = [&](const char* data, std::size_t size) {
    if (temp == nullptr && (temp = env.CreateTruncated(kDownloadTempFile).file) == nullptr) {
      createFailed = true;
      return false;
    }
    // The reading loop goes by units of kHttpChunkBytes: a cancel seen
    // after a unit ends the fetch with that unit written. The units of one
    // block are written together.
    std::size_t take = 0;
    do {
      take += std::min(size - take, kHttpChunkBytes);
      cancelSeen = cancel.load(std::memory_order_relaxed);
    } while (take < size && !cancelSeen);
    if ((writeError = temp->Append(data, take)) != 0) {
      cancelSeen = false;  // the failure ends the fetch, not the cancel
      return false;
    }
    count += static_cast<long long>(take);
    loaded.store(Held32(count), std::memory_order_relaxed);
    return !cancelSeen;
  };
  HttpResult result = client.RequestBody(url, onChunk);

  if (result.outcome == HttpOutcome::kComplete && temp == nullptr &&
      (temp = env.CreateTruncated(kDownloadTempFile).file) == nullptr) {
    createFailed = true;
  }
  if (temp != nullptr) {
    const int closeError = temp->Close();
    if (closeError != 0 && result.outcome == HttpOutcome::kComplete && writeError == 0)
      writeError = closeError;
  }

  if (createFailed) {
    LogLine(log, "Unable to create file %s", destPath);
    return false;
  }
  if (cancelSeen) {
    cancel.store(false);
    log.Line("Recieved command to cancel file download...");
    return false;
  }
  if (writeError != 0) {
    LogLine(log, "File read failed after %d bytes (%s)", loaded.load(),
            ErrorText(writeError).c_str());
    return false;
  }
  switch (result.outcome) {
    case HttpOutcome::kComplete:
      break;
    case HttpOutcome::kNoSession:
      LogLine(log, "Unable to open Internet connection (%s)", result.error.c_str());
      return false;
    case HttpOutcome::kOpenFailed:
      LogLine(log, "Unable to open URL %s (%s)", url, result.error.c_str());
      return false;
    case HttpOutcome::kReadFailed:
    case HttpOutcome::kStopped:
      LogLine(log, "File read failed after %d bytes (%s)", loaded.load(), result.error.c_str());
      return false;
  }

  if (const int moveError = MoveFileTo(env, kDownloadTempFile, destPath); moveError != 0) {
    LogLine(log, "Failed to copyfile to destination (%s)", ErrorText(moveError).c_str());
    return false;
  }
  return true;
}

}  // namespace cv
