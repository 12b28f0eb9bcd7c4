// Helpers shared by the download-queue tests: a private working directory,
// the real files with the log kept in memory, and waiting with a deadline.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_env.h"
#include "platform/testing/mem_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace cv::testing {

// Makes a fresh directory under `parent` and returns its path.
inline std::string MakeTempDir(const std::string& parent = "/tmp") {
  std::string path = parent + "/cv_queue_XXXXXX";
  if (mkdtemp(path.data()) == nullptr) return {};
  return path;
}

inline void RemoveTree(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// The test program's env: the real files, the log lines in memory.
inline RecordingLog g_queueLog;
inline Env& QueueEnv() {
  static PosixEnv env(g_queueLog);
  return env;
}

// The log lines (time stamps taken off) written since the watch was made.
class LogWatch {
 public:
  LogWatch() : skip_(AllLines().size()) {}

  std::vector<std::string> Lines() const {
    std::vector<std::string> all = AllLines();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(skip_, all.size())),
                                    all.end());
  }

  bool WaitForLine(const std::string& line,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return WaitUntil([&] { return Count(line) > 0; }, timeout);
  }

  std::size_t Count(const std::string& line) const {
    std::size_t n = 0;
    for (const std::string& seen : Lines()) n += seen == line ? 1 : 0;
    return n;
  }

  // True when `expected` appears in the log in this order, other lines
  // allowed in between.
  bool HasInOrder(const std::vector<std::string>& expected) const {
    std::size_t next = 0;
    for (const std::string& seen : Lines()) {
      if (next < expected.size() && seen == expected[next]) ++next;
    }
    return next == expected.size();
  }

  std::string Dump() const {
    std::string text;
    for (const std::string& line : Lines()) text += "  " + line + "\n";
    return text;
  }

 private:
  static std::vector<std::string> AllLines() { return g_queueLog.Lines(); }

  std::size_t skip_;
};

}  // namespace cv::testing
