// Log sinks for tests: one that keeps its lines, one that writes them into a
// trace shared with other fakes, so that the order of log lines and calls
// can be checked as one.
#pragma once

#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "platform/mutex.h"

namespace cv {

// Lines kept in memory, in the order they came.
class RecordingLog final : public LogSink {
 public:
  void Line(const char* text) override EXCLUDES(mutex_);
  std::vector<std::string> Lines() const EXCLUDES(mutex_);
  std::vector<std::string> Take() EXCLUDES(mutex_);  // the lines so far, and forgets them

 private:
  mutable Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

// Copies each log line into the trace as "log: ...". One thread only, as
// the trace is the test's plain vector.
class TracingLog final : public LogSink {
 public:
  explicit TracingLog(std::vector<std::string>& trace) : trace_(trace) {}
  void Line(const char* text) override { trace_.push_back(std::string("log: ") + text); }

 private:
  std::vector<std::string>& trace_;
};

}  // namespace cv
