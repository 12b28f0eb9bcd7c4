// A log file of bounded size. A line that would carry the file past its
// limit first moves the file aside to "<name>.1" (the one old file kept,
// replacing the one before) and starts a new file, so the log and its old
// file hold at most twice the limit (and a line) between them. The first line
// of a run starts the file afresh.
//
// The bound holds when the turn-over fails too:
// - when the move aside fails, the full file is cut in place and starts again
//   with a line that says why (the move is tried again at the next turn-over);
// - when the new file cannot be made after the move, the moved file takes no
//   more lines: they are dropped until the file can be made, and its first
//   line then says how many were lost. So are lines while the file cannot be
//   opened at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/mutex.h"

namespace cv {

class RotatingLogFile {
 public:
  // Turns the text of a line of the log's own into a whole line, newline
  // included (the writer's time stamp, say); by default the newline only.
  using NoteFormat = std::function<std::string(std::string_view text)>;

  RotatingLogFile(Env& env, std::int64_t limitBytes, NoteFormat noteFormat = {});

  // Names the file; takes effect while no file is open. Until the first
  // name, lines are dropped.
  void SetName(std::string name) EXCLUDES(mutex_);

  // Appends `line` whole (its newline included), with one write, so lines of
  // different threads never mix. While the file cannot be opened the line
  // is dropped and the next call tries again.
  void Write(std::string_view line) EXCLUDES(mutex_);

 private:
  // Opens the file afresh (created or emptied); false when it cannot be.
  bool Start(std::string_view why) REQUIRES(mutex_);
  // Moves the full file aside and starts a new one, or cuts it in place.
  void TurnOver() REQUIRES(mutex_);
  void Append(std::string_view line) REQUIRES(mutex_);

  Env& env_;
  const std::int64_t limit_;
  const NoteFormat noteFormat_;
  Mutex mutex_;
  std::string name_ GUARDED_BY(mutex_);
  std::unique_ptr<File> file_ GUARDED_BY(mutex_);
  std::int64_t size_ GUARDED_BY(mutex_) = 0;
  bool hasLines_ GUARDED_BY(mutex_) = false;  // a line of the caller's is in the file
  // Lines dropped since a file was last open (after the first name), and
  // the error that dropped them.
  std::int64_t dropped_ GUARDED_BY(mutex_) = 0;
  int dropError_ GUARDED_BY(mutex_) = 0;
};

}  // namespace cv
