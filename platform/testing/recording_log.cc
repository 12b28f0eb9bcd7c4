/*
 * Appends log lines to a list under one mutex, so a line that races with Take lands in that batch
 * or the next.
 */
#include "platform/testing/recording_log.h"

namespace cv {

void RecordingLog::Line(const char* text) {
  MutexLock hold(mutex_);
  lines_.emplace_back(text != nullptr ? text : "");
}

std::vector<std::string> RecordingLog::Lines() const {
  MutexLock hold(mutex_);
  return lines_;
}

std::vector<std::string> RecordingLog::Take() {
  MutexLock hold(mutex_);
  std::vector<std::string> lines;
  lines.swap(lines_);
  return lines;
}

}  // namespace cv
