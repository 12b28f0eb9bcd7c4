/*
 * Finds the settings path from the environment, then reads and parses the file, returning defaults
 * when there is no path or no text.
 */
#include "viewer/app/settings_file.h"

#include <cstdlib>
#include <optional>

#include "viewer/core/config_file.h"

namespace cv {

ViewerSettings LoadViewerSettings(LogSink& log) {
  const std::string path = ViewerSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (path.empty()) return {};
  const std::optional<std::string> text = ReadConfigFile(path);
  if (!text) return {};
  const ParsedViewerSettings parsed = ParseViewerSettings(*text);
  // Problems do not discard the parsed result.
  for (const std::string& problem : parsed.problems)
    LogLine(log, "%s: %s; ignored", path.c_str(), problem.c_str());
  return parsed.settings;
}

}  // namespace cv
