// The environment over the real files and the steady clock. The log sink is
// the process's own (the deliverable's WriteLog), handed in.
#pragma once

#include "platform/env.h"

namespace cv {

class PosixClock final : public Clock {
 public:
  TimePoint Now() override;
  bool WaitUntil(TimePoint deadline, StopSignal& stop) override;
};

class PosixEnv final : public Env {
 public:
  explicit PosixEnv(LogSink& log) : log_(log) {}

  OpenResult OpenForUpdate(const char* path) override;
  OpenResult CreateExclusive(const char* path) override;
  OpenResult CreateTruncated(const char* path) override;
  int Rename(const char* from, const char* to) override;
  int CopyReplace(const char* from, const char* to) override;
  int Remove(const char* path) override;

  Clock& clock() override { return clock_; }
  LogSink& log() override { return log_; }

 private:
  PosixClock clock_;
  LogSink& log_;
};

}  // namespace cv
