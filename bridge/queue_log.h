// printf-style log lines for the download queue, written whole whatever
// their length.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "channel/write_log.h"

namespace cv {

[[gnu::format(printf, 1, 2)]] inline void LogQueueLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);
  WriteLog(line.c_str());
}

}  // namespace cv
