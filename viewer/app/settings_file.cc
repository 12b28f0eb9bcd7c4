#include "viewer/app/settings_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace cv {

ViewerSettings LoadViewerSettings(LogSink& log) {
  const std::string path = ViewerSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ParsedViewerSettings parsed = ParseViewerSettings(text);
  for (const std::string& problem : parsed.problems)
    LogLine(log, "%s: %s; ignored", path.c_str(), problem.c_str());
  return parsed.settings;
}

}  // namespace cv
