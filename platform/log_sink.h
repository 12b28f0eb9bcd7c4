// The log sink of the whole system: each call is one whole line of text.
// The deliverables write through WriteLog (channel/write_log.h); tests keep
// the lines in memory (RecordingLog).
#pragma once

namespace cv {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Line(const char* text) = 0;
};

// A sink over a plain function such as WriteLog.
class FunctionLogSink final : public LogSink {
 public:
  explicit FunctionLogSink(void (*write)(const char*)) : write_(write) {}
  void Line(const char* text) override { write_(text); }

 private:
  void (*write_)(const char*);
};

// A sink that drops every line, for an object whose owner keeps no log.
LogSink& DiscardingLogSink();

// printf-style lines, written whole whatever their length.
[[gnu::format(printf, 2, 3)]] void LogLine(LogSink& sink, const char* format, ...);

}  // namespace cv
