#include "viewer/player/mpv_options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "viewer/core/config_file.h"
#include "viewer/core/player.h"
#include "viewer/player/mpv_client.h"

namespace cv {

namespace {

// Defaults a user may change in the file; each choice is explained where it
// is not plain.
const std::vector<MpvOption>& UserDefaults() {
  static const std::vector<MpvOption> options = {
      {"hwdec", "auto-safe"},
      // The player's initial volume.
      {"volume", "50"},
  };
  return options;
}

// The options the viewer owns and sets after the file.
const std::vector<MpvOption>& OwnedSettings() {
  static const std::vector<MpvOption> options = {
      // No external downloader: with it every open runs youtube-dl first.
      {"ytdl", "no"},
      // Stay alive with nothing loaded, between URLs and after close.
      {"idle", "yes"},
      // Hold the last frame at the end of the media instead of unloading
      // it, so that the end is a state (MediaEnded) whose position stays
      // readable, and do not pause there: play() from the end starts over.
      {"keep-open", "yes"},
      {"keep-open-pause", "no"},
      // Scale the video to the widget keeping its aspect ratio, with black
      // bars: the player's stretch-to-fit.
      {"keepaspect", "yes"},
      // No controls, menus, keys or pointer handling of mpv's own: keys and
      // clicks go through to the window below.
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"input-cursor", "no"},
      {"osc", "no"},
      {"osd-level", "0"},
      {"load-scripts", "no"},
      // mpv's built-in scripts and bindings beyond those: the statistics
      // page, conditional profiles (the console and the newer ones below,
      // by release).
      {"load-stats-overlay", "no"},
      {"load-auto-profiles", "no"},
      {"input-builtin-bindings", "no"},
      {"terminal", "no"},
      // The screen is kept on by the viewer alone (viewer/core/screen_on.h),
      // through the desktop or the X server's screen saver, and let go when
      // paused: mpv's own suspension of the X screen saver would be a
      // second owner of it.
      {"stop-screensaver", "no"},
      // The initial settings besides the volume: not muted, normal rate.
      {"mute", "no"},
      {"speed", "1"},
  };
  return options;
}

// Owned switches (all "no") whose names differ between mpv's releases
// (mpv's DOCS/interface-changes.rst), each set only on the releases that
// have it: from `from` up to, not including, `until` (0: still there), in
// client API versions.
struct ReleaseSwitch {
  const char* name;
  unsigned long from;
  unsigned long until;
};
constexpr ReleaseSwitch kReleaseSwitches[] = {
    // The console: named load-console from 0.40 on, where the old name is
    // a deprecated alias that mpv warns of.
    {"load-osd-console", 0, kMpvApiOf040},
    {"load-console", kMpvApiOf040, 0},
    // Built-in scripts of 0.40 besides those: the command line (split out
    // of the console), the track and chapter selector, the zoom and pan
    // bindings.
    {"load-commands", kMpvApiOf040, 0},
    {"load-select", kMpvApiOf040, 0},
    {"load-positioning", kMpvApiOf040, 0},
    // Moving the window by dragging it with the mouse (from 0.39).
    {"input-builtin-dragging", kMpvApiOf039, 0},
};

std::vector<MpvOption> OwnedSettingsFor(unsigned long mpvApiVersion) {
  std::vector<MpvOption> options = OwnedSettings();
  for (const ReleaseSwitch& option : kReleaseSwitches) {
    if (mpvApiVersion >= option.from && (option.until == 0 || mpvApiVersion < option.until))
      options.push_back({option.name, "no"});
  }
  return options;
}

// Owned as well, though the viewer leaves them at mpv's defaults or sets
// them later itself: the window (wid), how media is opened and ended, and
// anything that would read further files or scripts.
constexpr std::string_view kOwnedUnset[] = {
    "vo",
    "gpu-context",
    "wid",
    "fullscreen",
    "fs",
    "force-window",
    "pause",
    "start",
    "loop",
    "loop-file",
    "loop-playlist",
    "playlist",
    "shuffle",
    "include",
    "config",
    "config-dir",
    "profile",
    "input-conf",
    "input-terminal",
    "script",
    "scripts",
    "player-operation-mode",
};

// One non-blank, non-comment line; false with *problem set when it cannot
// be read.
bool ParseLine(std::string_view text, int line, MpvOption* option, std::string* problem) {
  if (text.substr(0, 2) == "--") text.remove_prefix(2);
  std::size_t end = 0;
  while (end < text.size() && text[end] != '=' && text[end] != '#' && !IsConfigBlank(text[end]))
    ++end;
  if (end == 0) {
    *problem = LineProblem(line, "no option name");
    return false;
  }
  option->name = std::string(text.substr(0, end));
  option->line = line;
  std::string_view rest = TrimBlanks(text.substr(end));
  if (rest.empty() || rest.front() == '#') {
    option->value = "yes";
    return true;
  }
  if (rest.front() != '=') {
    *problem = LineProblem(line, "\"" + option->name + "\" is not followed by \"=\"");
    return false;
  }
  rest = TrimBlanks(rest.substr(1));
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    const std::size_t close = rest.find(rest.front(), 1);
    if (close == std::string_view::npos) {
      *problem =
          LineProblem(line, "the quoted value of \"" + option->name + "\" has no closing quote");
      return false;
    }
    option->value = std::string(rest.substr(1, close - 1));
    std::string_view after = TrimBlanks(rest.substr(close + 1));
    if (!after.empty() && after.front() != '#') {
      *problem = LineProblem(line, "text after the quoted value of \"" + option->name + "\"");
      return false;
    }
    return true;
  }
  option->value = std::string(TrimBlanks(rest.substr(0, rest.find('#'))));
  return true;
}

}  // namespace

MpvConfig ParseMpvConfig(std::string_view text) {
  MpvConfig config;
  bool inProfile = false;
  int line = 0;
  while (!text.empty() || line == 0) {
    ++line;
    const std::size_t newline = text.find('\n');
    std::string_view current = TrimBlanks(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (current.empty() || current.front() == '#') continue;
    if (current.front() == '[') {
      inProfile = current != "[default]";
      if (inProfile)
        config.problems.push_back(
            LineProblem(line, "profile sections are not supported; skipped to the next section"));
      continue;
    }
    if (inProfile) continue;
    MpvOption option;
    std::string problem;
    if (ParseLine(current, line, &option, &problem)) {
      config.options.push_back(std::move(option));
    } else {
      config.problems.push_back(std::move(problem));
    }
  }
  return config;
}

std::string MpvConfigPath(const char* xdgConfigHome, const char* home) {
  return ConfigFilePath(xdgConfigHome, home, "mpv.conf");
}

bool IsViewerOwnedOption(std::string_view name) {
  if (name.substr(0, 3) == "no-") name.remove_prefix(3);
  for (const MpvOption& option : OwnedSettings()) {
    if (option.name == name) return true;
  }
  for (const ReleaseSwitch& option : kReleaseSwitches) {
    if (option.name == name) return true;
  }
  return std::find(std::begin(kOwnedUnset), std::end(kOwnedUnset), name) != std::end(kOwnedUnset);
}

std::vector<MpvOption> PlanMpvOptions(const MpvConfig& file, const std::string& filePath,
                                      LogSink& log, unsigned long mpvApiVersion,
                                      const MpvOptionList& videoOutput) {
  std::vector<MpvOption> plan = UserDefaults();
  std::vector<MpvOption> output;
  for (const auto& [name, value] : videoOutput) {
    auto isDefault = [&wanted = name](const MpvOption& option) { return option.name == wanted; };
    if (auto it = std::find_if(plan.begin(), plan.end(), isDefault); it != plan.end())
      it->value = value;
    else output.push_back({name, value});
  }
  for (const std::string& problem : file.problems)
    LogLine(log, "Config %s %s; ignored", filePath.c_str(), problem.c_str());
  for (const MpvOption& option : file.options) {
    if (IsViewerOwnedOption(option.name)) {
      LogLine(log, "Config %s line %d: \"%s\" is set by the viewer itself; ignored",
              filePath.c_str(), option.line, option.name.c_str());
      continue;
    }
    plan.push_back(option);
  }
  const std::vector<MpvOption> owned = OwnedSettingsFor(mpvApiVersion);
  plan.insert(plan.end(), owned.begin(), owned.end());
  plan.insert(plan.end(), output.begin(), output.end());
  return plan;
}

bool DeinterlacesAutomatically(const MpvConfig& file) {
  return std::none_of(file.options.begin(), file.options.end(), [](const MpvOption& option) {
    return option.name == "deinterlace" || option.name == "no-deinterlace";
  });
}

MpvSetUp SetUpMpvOptions(MpvClient& mpv, LogSink& log) {
  const std::string path = MpvConfigPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  MpvConfig file;
  if (!path.empty()) {
    if (const std::optional<std::string> text = ReadConfigFile(path)) {
      file = ParseMpvConfig(*text);
      LogLine(log, "Config %s: %zu option(s)", path.c_str(), file.options.size());
    }
  }
  for (const MpvOption& option : PlanMpvOptions(file, path, log, mpv_client_api_version(),
                                                VideoOutputOptions(ReadGraphicsFacts()))) {
    if (option.line == 0) {
      mpv.SetOption(option.name.c_str(), option.value.c_str());
      continue;
    }
    try {
      mpv.SetOption(option.name.c_str(), option.value.c_str());
    } catch (const PlayerError& error) {
      LogLine(log, "Config %s line %d: %s; ignored", path.c_str(), option.line, error.what());
    }
  }
  return {DeinterlacesAutomatically(file)};
}

}  // namespace cv
