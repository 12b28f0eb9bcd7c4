// The viewer's own settings: "$XDG_CONFIG_HOME/cinevo/cinevo.conf" (else
// "~/.config/cinevo/cinevo.conf"), optional. "key=value" lines, blanks
// around key and value, "#" starts a comment; a later line of a key wins.
// A line that cannot be read, an unknown key or a bad value is one problem
// text and leaves the setting as it was.
//
//   display-refresh        off (default) | match: the covered monitor's
//                          refresh follows each title's frame rate
//   display-refresh-delay  seconds, 0 (default) to 10, for the display to
//                          settle after a switch before playback starts
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv {

struct ViewerSettings {
  bool matchRefresh = false;
  int refreshDelayMilliseconds = 0;
  bool operator==(const ViewerSettings&) const = default;
};

inline constexpr int kMaxRefreshDelayMilliseconds = 10000;

struct ParsedViewerSettings {
  ViewerSettings settings;
  std::vector<std::string> problems;  // "line N: ..."
};

ParsedViewerSettings ParseViewerSettings(std::string_view text);

// The file's path from the environment: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config; empty when neither is usable.
std::string ViewerSettingsPath(const char* xdgConfigHome, const char* home);

}  // namespace cv
