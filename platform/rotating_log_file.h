// A log file of bounded size. A line that would carry the file past its
// limit first moves the file aside to "<name>.1" (the one old file kept,
// replacing the one before) and starts a new file, so the log and its old
// file hold at most twice the limit between them. The first line of a run
// starts the file afresh.
//
// Nothing written is lost to the turn-over: while the move aside fails the
// lines go on into the present file (and the move is tried again at the next
// line); when the new file cannot be made after the move, they go on into
// the moved file until it can.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/mutex.h"

namespace cv {

class RotatingLogFile {
 public:
  RotatingLogFile(Env& env, std::int64_t limitBytes);

  // Names the file; takes effect while no file is open. Until the first
  // name, lines are dropped.
  void SetName(std::string name) EXCLUDES(mutex_);

  // Appends `line` whole (its newline included), with one write, so lines of
  // different threads never mix. While the file cannot be opened the line
  // is dropped and the next call tries again.
  void Write(std::string_view line) EXCLUDES(mutex_);

 private:
  // Moves the full file aside and starts a new one, as far as it can.
  void TurnOver() REQUIRES(mutex_);

  Env& env_;
  const std::int64_t limit_;
  Mutex mutex_;
  std::string name_ GUARDED_BY(mutex_);
  std::unique_ptr<File> file_ GUARDED_BY(mutex_);
  std::int64_t size_ GUARDED_BY(mutex_) = 0;
  // The open file has been moved to "<name>.1"; only the new file is missing.
  bool movedAside_ GUARDED_BY(mutex_) = false;
};

}  // namespace cv
