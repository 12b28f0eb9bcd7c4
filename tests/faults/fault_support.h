// Shared by the fault tests: folders of their own, a small tmpfs that can be
// filled to the brim or made read-only (for the real-disk smoke tests, where
// mounting is permitted), and the log lines kept in memory.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "platform/testing/mem_env.h"
#include "tests/support/temp_dir.h"

namespace cv::faults {

// The real files, with the log lines kept in memory.
inline RecordingLog g_log;
inline Env& RealDisk() {
  static PosixEnv env(g_log);
  return env;
}

inline std::string MakeFolder(const std::string& parent = "/tmp") {
  std::string path = parent + "/cv_faults_XXXXXX";
  return mkdtemp(path.data()) != nullptr ? path : std::string();
}

inline void RemoveTree(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

using cv::testing::ReadFile;
using cv::testing::WriteFile;

// A tmpfs of `bytes` mounted on a fresh folder, unmounted and removed at the
// end. mounted() is false where mounting is not permitted (tests then skip).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes) : path_(MakeFolder()) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = !path_.empty() && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::string("mount tmpfs: ") + std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    RemoveTree(path_);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  bool SetReadOnly(bool readOnly) {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                   nullptr) == 0;
  }

  // Writes a filler file until the file system refuses; true when it did
  // refuse with ENOSPC (the disk is now full).
  bool FillUp(const std::string& name = "filler") {
    const int fd = ::open(File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<char> block(4096, 'f');
    bool full = false;
    for (std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
      for (;;) {
        const ssize_t put = ::write(fd, block.data(), size);
        if (put < 0) {
          full = errno == ENOSPC;
          break;
        }
      }
    }
    ::close(fd);
    return full;
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

// The log lines so far.
inline std::vector<std::string> LogLines() { return g_log.Lines(); }

// The lines written after a mark taken with LogLines().size().
inline std::vector<std::string> LogSince(std::size_t mark) {
  std::vector<std::string> all = LogLines();
  if (mark > all.size()) mark = all.size();
  return std::vector<std::string>(all.begin() + static_cast<long>(mark), all.end());
}

inline std::string Dump(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

}  // namespace cv::faults
