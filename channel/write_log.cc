#include "channel/write_log.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace cv {
namespace {

std::atomic<std::FILE*> g_logFile{nullptr};
std::atomic<const char*> g_logFileName{nullptr};
std::mutex g_openMutex;

std::FILE* LogFile() {
  std::FILE* file = g_logFile.load(std::memory_order_acquire);
  if (file != nullptr) return file;
  std::lock_guard<std::mutex> lock(g_openMutex);
  file = g_logFile.load(std::memory_order_relaxed);
  const char* name = g_logFileName.load(std::memory_order_acquire);
  if (file == nullptr && name != nullptr) {
    file = std::fopen(name, "we");  // "w", and not inherited by children
    g_logFile.store(file, std::memory_order_release);
  }
  return file;
}

}  // namespace

void SetLogFileName(const char* name) { g_logFileName.store(name, std::memory_order_release); }

void WriteLog(const char* text) {
  // The time is taken first, before the file is opened or locked.
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);

  std::FILE* file = LogFile();
  if (file == nullptr) return;
  // One formatted write is one locked operation on the stream.
  std::fprintf(file, "[%02d:%02d:%02d.%03d] %s\n", local.tm_hour, local.tm_min, local.tm_sec,
               static_cast<int>(now.tv_usec / 1000), text != nullptr ? text : "");
  std::fflush(file);
}

}  // namespace cv
