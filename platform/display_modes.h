// The display modes of the monitors, as RandR knows them, and the mark that
// keeps the desktop's own mode on the display while the viewer has switched
// a monitor to another one. Like the panels' marks (window_system.h), the
// mark lives on the X server, so the library's guard, in another process,
// puts the mode back after a viewer that ended without its way out.
// display_mode_keeper.h holds the policy; the X11 implementation speaks
// xcb-randr, over the connection of its windows (display_connection.h);
// tests use the fake in testing/.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window_system.h"

namespace cv {

using CrtcId = std::uint32_t;
using ModeId = std::uint32_t;

inline constexpr std::uint32_t kModeFlagInterlace = 0x10;  // RandR's mode flags
inline constexpr std::uint32_t kModeFlagDoubleScan = 0x20;

struct DisplayMode {
  ModeId id = 0;
  int width = 0;
  int height = 0;
  std::uint32_t dotClock = 0;  // Hz
  int htotal = 0;
  int vtotal = 0;
  std::uint32_t flags = 0;
  bool operator==(const DisplayMode&) const = default;
};

// Frames per second the mode shows: the dot clock over the pixels of a
// frame, a double-scanned line counting twice and an interlaced frame being
// two fields; 0 for a mode without timings.
double RefreshHz(const DisplayMode& mode);

// The CRTC that drives a monitor, the mode it shows, and the modes its
// output offers (any size).
struct CrtcModes {
  CrtcId crtc = 0;
  ModeId current = 0;
  std::vector<DisplayMode> modes;
};

// The desktop's mode of one CRTC, kept on the display while another shows.
struct ModeMark {
  CrtcId crtc = 0;
  ModeId mode = 0;
  bool operator==(const ModeMark&) const = default;
};

class DisplayModes {
 public:
  virtual ~DisplayModes() = default;
  // The CRTC showing the monitor at `monitor` (root coordinates); nothing
  // without RandR, or when no CRTC shows that place.
  virtual std::optional<CrtcModes> CrtcAt(const WinRect& monitor) = 0;
  // The CRTC shows `mode` with its place, rotation and outputs unchanged.
  virtual bool SetMode(CrtcId crtc, ModeId mode) = 0;
  // The mark: set (replacing any of the same CRTC), read, removed.
  virtual bool SetMark(const ModeMark& mark) = 0;
  virtual std::vector<ModeMark> Marks() = 0;
  virtual void RemoveMark(CrtcId crtc) = 0;
};

}  // namespace cv
