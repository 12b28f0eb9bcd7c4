// The one place where mpv's options are set up, in three layers:
//
//   1. the viewer's defaults that a user may change (hardware decoding, the
//      start volume);
//   2. the user's file "$XDG_CONFIG_HOME/cinevo/mpv.conf" (else
//      "~/.config/cinevo/mpv.conf"), in mpv's own config syntax, optional;
//   3. the options the viewer owns (its window, input, idle and keep-open
//      behaviour, the OSD off, ...), last, so nothing in the file can move
//      them. A line of the file that names one is ignored with one log line.
//
// The file is parsed here rather than handed to mpv ("include="): each line
// is checked against the owned options before mpv sees it, a line that mpv
// refuses costs that line only (logged with its number) instead of the
// whole set-up, and mpv's nested includes and profiles cannot bring an owned
// option back in behind the check.
#pragma once

#include <mpv/client.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "viewer/player/video_output.h"

namespace cv {

class MpvClient;

struct MpvOption {
  std::string name;
  std::string value;
  int line = 0;  // line in the file; 0 for the viewer's own options
};

// What a config file holds: its options in order, and one text per line
// that could not be read.
struct MpvConfig {
  std::vector<MpvOption> options;
  std::vector<std::string> problems;
};

// mpv's config syntax: "name=value" or "name" alone (a flag, "yes"); an
// optional leading "--"; blanks around name and value; "#" starts a
// comment; a value in double or single quotes is taken verbatim (it may
// hold "#" and blanks). Profile sections ("[name]") are not supported:
// their lines are skipped as one problem.
MpvConfig ParseMpvConfig(std::string_view text);

// The config file's path from the environment: $XDG_CONFIG_HOME when it is
// an absolute path, else $HOME/.config; empty when neither is usable.
std::string MpvConfigPath(const char* xdgConfigHome, const char* home);

// Whether the viewer owns the option (also in its "no-name" form), by any
// name of any of mpv's releases.
bool IsViewerOwnedOption(std::string_view name);

// mpv's release, as the client API version it reports at run time
// (mpv_client_api_version(), MPV_MAKE_VERSION): the one report there is
// before mpv runs, when its options are set ("mpv-version" comes later).
// Debian 12 has mpv 0.35 (2.0), Debian 13 mpv 0.40 (2.5).
inline constexpr unsigned long kMpvApiOf035 = MPV_MAKE_VERSION(2, 0);
inline constexpr unsigned long kMpvApiOf039 = MPV_MAKE_VERSION(2, 4);
inline constexpr unsigned long kMpvApiOf040 = MPV_MAKE_VERSION(2, 5);

// The options in the order they are applied: defaults, the file's lines
// that are allowed, then the owned ones, named as mpv's release at
// `mpvApiVersion` names them. Each ignored line is logged. `videoOutput`
// is the machine's choice of output and decoder (VideoOutputOptions): its
// decoder is a default the file may change, the output itself is the
// viewer's.
std::vector<MpvOption> PlanMpvOptions(const MpvConfig& file, const std::string& filePath,
                                      LogSink& log, unsigned long mpvApiVersion,
                                      const MpvOptionList& videoOutput = {});

// Whether the viewer deinterlaces interlaced titles by itself (see
// MpvDeinterlace): unless the file sets "deinterlace" (on or off).
bool DeinterlacesAutomatically(const MpvConfig& file);

struct MpvSetUp {
  bool automaticDeinterlacing = true;
};

// Reads the file (when there is one), plans and sets every option on the
// not yet initialised mpv. A file line that mpv refuses is logged and
// skipped; a refused option of the viewer's own throws PlayerError.
MpvSetUp SetUpMpvOptions(MpvClient& mpv, LogSink& log);

}  // namespace cv
