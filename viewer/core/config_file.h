// The viewer's files in the user's config folder, "$XDG_CONFIG_HOME/cinevo/"
// (else "~/.config/cinevo/"): where one lies, reading it whole, and what the
// readers of their lines share (blanks, the form of a problem text). Each
// file keeps its own syntax (mpv_options.h, viewer_settings.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv {

// The path of the file `name` in the config folder: under $XDG_CONFIG_HOME
// when it is an absolute path, else under $HOME/.config; empty when neither
// is usable.
std::string ConfigFilePath(const char* xdgConfigHome, const char* home, std::string_view name);

// The file's bytes as they are; none when it cannot be opened (a missing
// file among them). An empty file is there, with no text.
std::optional<std::string> ReadConfigFile(const std::string& path);

// Space, tab and the carriage return of a line ended by CR LF.
inline bool IsConfigBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text without its leading and trailing blanks.
std::string_view TrimBlanks(std::string_view text);

// A problem of one line, as the logs show it: "line N: what".
std::string LineProblem(int line, const std::string& what);

}  // namespace cv
