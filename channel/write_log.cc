#include "channel/write_log.h"

#include <sys/time.h>

#include <ctime>
#include <string>
#include <string_view>

#include "platform/posix_env.h"
#include "platform/rotating_log_file.h"
#include "platform/text_format.h"

namespace cv {
namespace {

// "[hh:mm:ss.mmm] text" and its newline, at the local time now.
std::string Stamped(std::string_view text) {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return FormatText("[%02d:%02d:%02d.%03d] %.*s\n", local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(now.tv_usec / 1000), static_cast<int>(text.size()),
                    text.data());
}

RotatingLogFile& LogFile() {
  // Never destroyed: the library's threads may write until the process ends.
  static PosixEnv* const env = new PosixEnv(DiscardingLogSink());
  static RotatingLogFile* const file = new RotatingLogFile(*env, kLogFileLimit, Stamped);
  return *file;
}

}  // namespace

void SetLogFileName(const char* name) { LogFile().SetName(name != nullptr ? name : ""); }

void WriteLog(const char* text) {
  // The time is taken first, before the file is opened or locked.
  LogFile().Write(Stamped(text != nullptr ? text : ""));
}

}  // namespace cv
