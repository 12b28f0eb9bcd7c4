/*
 * Turns the text of the settings file into a ViewerSettings and a list of problem texts, one line
 * at a time. ParseViewerSettings strips comment and blanks, splits at the first "=" and hands both
 * halves to Apply, which checks a value before storing it. A refused line adds a numbered problem
 * and parsing goes on, so an earlier value or the default stays.
 */
#include "viewer/core/viewer_settings.h"

#include <cmath>

#include "viewer/core/config_file.h"

namespace cv {
namespace {

// Seconds as digits with an optional fraction ("2", "2.5"); -1 otherwise.
double ParseSeconds(std::string_view text) {
  double seconds = 0;
  std::size_t i = 0;
  // Reads at most six digits; a seventh leaves i short of the end, so the final check returns -1.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 6)
    seconds = seconds * 10 + (text[i++] - '0');
  if (i == 0) return -1;
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    const std::size_t start = ++i;
    // Three places reach whole milliseconds: "2.5" adds 5 * 0.1 to 2, while a fourth digit makes
    // the text unreadable.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      seconds += (text[i++] - '0') * scale;
      scale /= 10;
    }
    if (i == start) return -1;
  }
  return i == text.size() ? seconds : -1;
}

// One key and value onto the settings; false with *problem set when either
// is not one the viewer knows.
bool Apply(std::string_view key, std::string_view value, ViewerSettings* settings,
           std::string* problem) {
  const std::string quoted = "\"" + std::string(value) + "\"";
  if (key == "display-refresh") {
    if (value == "off" || value == "match") {
      settings->matchRefresh = value == "match";
      return true;
    }
    *problem = "display-refresh is off or match, not " + quoted;
    return false;
  }
  if (key == "display-refresh-delay") {
    const double seconds = ParseSeconds(value);
    if (seconds >= 0 && seconds * 1000 <= kMaxRefreshDelayMilliseconds) {
      // Rounded, because sums of decimal fractions are inexact and a plain cast could lose a
      // millisecond.
      settings->refreshDelayMilliseconds = static_cast<int>(std::lround(seconds * 1000));
      return true;
    }
    *problem = "display-refresh-delay is 0 to 10 seconds, not " + quoted;
    return false;
  }
  *problem = "unknown key \"" + std::string(key) + "\"";
  return false;
}

}  // namespace

ParsedViewerSettings ParseViewerSettings(std::string_view text) {
  ParsedViewerSettings parsed;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t newline = text.find('\n');
    std::string_view current = text.substr(0, newline);
    // Without a newline the rest is dropped whole: npos + 1 wraps to 0, and the loop would never
    // end.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    current = TrimBlanks(current.substr(0, current.find('#')));
    if (current.empty()) continue;
    const std::size_t equals = current.find('=');
    std::string problem;
    if (equals == std::string_view::npos) {
      problem = "\"" + std::string(current) + "\" is not key=value";
    } else if (const std::string_view key = TrimBlanks(current.substr(0, equals)); key.empty()) {
      problem = "no key before \"=\"";
    } else {
      // The result can be ignored, as a refusal always fills problem.
      Apply(key, TrimBlanks(current.substr(equals + 1)), &parsed.settings, &problem);
    }
    if (!problem.empty()) parsed.problems.push_back(LineProblem(line, problem));
  }
  return parsed;
}

std::string ViewerSettingsPath(const char* xdgConfigHome, const char* home) {
  return ConfigFilePath(xdgConfigHome, home, "cinevo.conf");
}

}  // namespace cv
