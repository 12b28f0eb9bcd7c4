/*
 * Finds a config file's path, reads the file whole and offers the small text helpers that line
 * readers share.
 */
#include "viewer/core/config_file.h"

#include <fstream>
#include <iterator>

namespace cv {

std::string ConfigFilePath(const char* xdgConfigHome, const char* home, std::string_view name) {
  // Relative paths in XDG variables are invalid and to be ignored.
  if (xdgConfigHome && xdgConfigHome[0] == '/')
    return std::string(xdgConfigHome) + "/cinevo/" + std::string(name);
  // Testing the first character also rejects an empty value, whose first character is the
  // terminator.
  if (home && home[0] == '/') return std::string(home) + "/.config/cinevo/" + std::string(name);
  return {};
}

std::optional<std::string> ReadConfigFile(const std::string& path) {
  // Binary mode and the raw stream buffer iterators below keep every byte, NULs and line ends
  // included.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result is a view into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsConfigBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsConfigBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string LineProblem(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace cv
