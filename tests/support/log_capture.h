// The lines a deliverable writes into its log file from a given moment on,
// time stamps taken off: for tests that check what was logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cv::testing {

// Every line of a log file with its "[hh:mm:ss.mmm] " stamp taken off; a
// line without a stamp (the rest of a text that held a line break) is kept
// whole. A missing file has no lines.
std::vector<std::string> ReadLogLines(const std::string& path);

class LogCapture {
 public:
  // Captures what `path` gets after this point.
  explicit LogCapture(std::string path);

  // Starts over: only lines written after this call count.
  void Mark();

  // The lines written since the mark. When the file has been started afresh
  // since (it is shorter than at the mark), all its lines.
  std::vector<std::string> Lines() const;

  std::size_t Count(const std::string& line) const;
  // True when `expected` was logged in this order, other lines allowed in between.
  bool HasInOrder(const std::vector<std::string>& expected) const;
  // Waits until `line` has been logged; false when the timeout passed first.
  bool WaitForLine(const std::string& line,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The captured lines, indented, one a line: for failure messages.
  std::string Dump() const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::uintmax_t mark_ = 0;  // size of the file at the mark, in bytes
};

}  // namespace cv::testing
