/*
 * Reads a log file back as lines without their time stamps, so tests can compare text alone. A
 * LogCapture remembers the file's size as a mark, and its queries go through Lines(), which reads
 * the file afresh and returns what was written after that mark. Nothing is cached, so a query sees
 * lines added since the last one.
 */
#include "tests/support/log_capture.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/wait_until.h"

namespace cv::testing {
namespace {

constexpr std::size_t kStampSize = 15;  // "[hh:mm:ss.mmm] "

bool HasStamp(const std::string& line) {
  if (line.size() < kStampSize) return false;
  // A 0 stands for any digit and other characters must match exactly: "[12:34:56.789] " passes,
  // "[1:02:03.004] " does not.
  static const char kShape[] = "[00:00:00.000] ";
  for (std::size_t i = 0; i < kStampSize; ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) return false;
  }
  return true;
}

// A missing file counts as 0 bytes, so a mark set before the log exists covers all of it.
std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::vector<std::string> SplitLines(std::istream& in) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(HasStamp(line) ? line.substr(kStampSize) : line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> ReadLogLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return SplitLines(in);
}

LogCapture::LogCapture(std::string path) : path_(std::move(path)) { Mark(); }

void LogCapture::Mark() { mark_ = SizeOf(path_); }

std::vector<std::string> LogCapture::Lines() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string all = bytes.str();
  // A file now shorter than the mark was started anew, so all of it is read: mark 500 and size 120
  // give the full 120 bytes.
  std::istringstream rest(all.size() >= mark_ ? all.substr(mark_) : all);
  return SplitLines(rest);
}

std::size_t LogCapture::Count(const std::string& line) const {
  std::size_t n = 0;
  for (const std::string& seen : Lines()) n += seen == line ? 1 : 0;
  return n;
}

// Other lines may stand between the expected ones. One seen line matches at most one entry, so a
// line expected twice must occur twice; an empty list is true.
bool LogCapture::HasInOrder(const std::vector<std::string>& expected) const {
  std::size_t next = 0;
  for (const std::string& seen : Lines()) {
    if (next < expected.size() && seen == expected[next]) ++next;
  }
  return next == expected.size();
}

// A line already present since the mark counts too; call Mark() first to wait for a new one.
bool LogCapture::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Count(line) > 0; }, timeout);
}

std::string LogCapture::Dump() const {
  std::string text;
  for (const std::string& line : Lines()) text += "  " + line + "\n";
  return text;
}

}  // namespace cv::testing
