#include "platform/rotating_log_file.h"

#include <utility>

namespace cv {

RotatingLogFile::RotatingLogFile(Env& env, std::int64_t limitBytes)
    : env_(env), limit_(limitBytes) {}

void RotatingLogFile::SetName(std::string name) {
  MutexLock hold(mutex_);
  if (!file_) name_ = std::move(name);
}

void RotatingLogFile::Write(std::string_view line) {
  MutexLock hold(mutex_);
  if (!file_) {
    if (name_.empty()) return;
    OpenResult opened = env_.CreateTruncated(name_.c_str());
    if (!opened.file) return;
    file_ = std::move(opened.file);
    size_ = 0;
  }
  const auto length = static_cast<std::int64_t>(line.size());
  if (size_ > 0 && size_ + length > limit_) TurnOver();
  // A write that fails (a full disk) loses what did not fit; the size
  // counts the whole line, so a failing disk turns the file over no later.
  file_->Append(line.data(), line.size());
  size_ += length;
}

void RotatingLogFile::TurnOver() {
  if (!movedAside_) {
    if (env_.Rename(name_.c_str(), (name_ + ".1").c_str()) != 0) return;
    movedAside_ = true;
  }
  OpenResult fresh = env_.CreateTruncated(name_.c_str());
  if (!fresh.file) return;
  file_ = std::move(fresh.file);  // closes the moved file
  size_ = 0;
  movedAside_ = false;
}

}  // namespace cv
