/*
 * Answers display mode calls from two separate in-memory tables, one of CRTCs and one of marks. A
 * switch changes only the CRTC's current mode and a mark changes only the mark table, so a test
 * can check each apart from the other.
 */
#include "platform/testing/fake_display_modes.h"

#include <cmath>

namespace cv {

void FakeDisplayModes::AddCrtc(CrtcId crtc, const WinRect& monitor, ModeId current,
                               std::vector<DisplayMode> modes) {
  crtcs_[crtc] = Crtc{monitor, current, std::move(modes)};
}

std::optional<CrtcModes> FakeDisplayModes::CrtcAt(const WinRect& monitor) {
  for (const auto& [id, crtc] : crtcs_) {
    if (crtc.monitor == monitor) return CrtcModes{id, crtc.current, crtc.modes};
  }
  return std::nullopt;
}

bool FakeDisplayModes::SetMode(CrtcId crtc, ModeId mode) {
  // Recorded before the checks, so a refused switch or one for an unknown CRTC is listed too.
  switches_.push_back("SetMode(" + std::to_string(crtc) + "," + std::to_string(mode) + ")");
  auto it = crtcs_.find(crtc);
  if (refuse_ || it == crtcs_.end()) return false;
  it->second.current = mode;
  return true;
}

bool FakeDisplayModes::SetMark(const ModeMark& mark) {
  marks_[mark.crtc] = mark.mode;
  return true;
}

std::vector<ModeMark> FakeDisplayModes::Marks() {
  std::vector<ModeMark> marks;
  for (const auto& [crtc, mode] : marks_) marks.push_back({crtc, mode});
  return marks;
}

void FakeDisplayModes::RemoveMark(CrtcId crtc) { marks_.erase(crtc); }

DisplayMode FakeMode1080(ModeId id, double hz, std::uint32_t flags) {
  DisplayMode mode{id, 1920, 1080, 0, 2200, 1125, flags};
  double lines = 1125;
  if (flags & kModeFlagDoubleScan) lines *= 2;
  if (flags & kModeFlagInterlace) lines /= 2;
  // The clock is the refresh rate times the total pixels: 60 Hz gives 60 * 2200 * 1125 =
  // 148500000, and interlace halves the lines to 562.5, giving 74250000.
  mode.dotClock = static_cast<std::uint32_t>(std::lround(hz * 2200 * lines));
  return mode;
}

}  // namespace cv
