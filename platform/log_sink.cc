/*
 * Formats printf-style arguments into one string, so that a sink gets each line in a single call,
 * and hands out one shared sink that ignores its lines.
 */
#include "platform/log_sink.h"

#include <cstdarg>
#include <string>

#include "platform/text_format.h"

namespace cv {

namespace {

class DiscardingSink final : public LogSink {
 public:
  void Line(const char*) override {}
};

}  // namespace

LogSink& DiscardingLogSink() {
  static DiscardingSink sink;
  return sink;
}

void LogLine(LogSink& sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = FormatTextV(format, args);
  va_end(args);
  sink.Line(line.c_str());
}

}  // namespace cv
