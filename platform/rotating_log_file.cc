#include "platform/rotating_log_file.h"

#include <utility>

#include "platform/text_format.h"

namespace cv {

RotatingLogFile::RotatingLogFile(Env& env, std::int64_t limitBytes, NoteFormat noteFormat)
    : env_(env), limit_(limitBytes), noteFormat_(std::move(noteFormat)) {}

void RotatingLogFile::SetName(std::string name) {
  MutexLock hold(mutex_);
  if (!file_) name_ = std::move(name);
}

void RotatingLogFile::Write(std::string_view line) {
  MutexLock hold(mutex_);
  if (name_.empty()) return;
  if (!file_ && !Start("")) return;
  const auto length = static_cast<std::int64_t>(line.size());
  // A file started afresh takes its first line whatever its size (its own
  // lines count for the size but never turn it over alone).
  if (hasLines_ && size_ + length > limit_) {
    TurnOver();
    if (!file_) return;
  }
  Append(line);
  hasLines_ = true;
}

bool RotatingLogFile::Start(std::string_view why) {
  OpenResult opened = env_.CreateTruncated(name_.c_str());
  if (!opened.file) {
    file_.reset();  // closes a moved file: it takes no more lines
    ++dropped_;
    dropError_ = opened.error;
    return false;
  }
  file_ = std::move(opened.file);
  size_ = 0;
  hasLines_ = false;
  if (!why.empty()) Append(noteFormat_ ? noteFormat_(why) : std::string(why) + "\n");
  if (dropped_ > 0) {
    const std::string lost = FormatText(
        "%lld log %s lost: \"%s\" could not be made (%s)", static_cast<long long>(dropped_),
        dropped_ == 1 ? "line was" : "lines were", name_.c_str(), ErrorText(dropError_).c_str());
    Append(noteFormat_ ? noteFormat_(lost) : lost + "\n");
    dropped_ = 0;
  }
  return true;
}

void RotatingLogFile::TurnOver() {
  const std::string old = name_ + ".1";
  const int error = env_.Rename(name_.c_str(), old.c_str());
  if (error == 0) {
    Start("");
    return;
  }
  // The file stays bounded: it is cut in place rather than grown.
  Start(
      FormatText("The full log could not be moved to \"%s\" (%s): it was cut and starts again here",
                 old.c_str(), ErrorText(error).c_str()));
}

void RotatingLogFile::Append(std::string_view line) {
  // A write that fails (a full disk) loses what did not fit; the size
  // counts the whole line, so a failing disk turns the file over no later.
  file_->Append(line.data(), line.size());
  size_ += static_cast<std::int64_t>(line.size());
}

}  // namespace cv
