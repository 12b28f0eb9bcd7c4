// In-memory display modes for tests: CRTCs with their monitor's place, the
// modes each offers and shows, the marks, a switch the display refuses on
// request, and every switch in the order made ("SetMode(crtc,mode)").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/display_modes.h"

namespace cv {

class FakeDisplayModes final : public DisplayModes {
 public:
  void AddCrtc(CrtcId crtc, const WinRect& monitor, ModeId current, std::vector<DisplayMode> modes);
  ModeId Shown(CrtcId crtc) const { return crtcs_.at(crtc).current; }
  void RefuseSwitches(bool refuse) { refuse_ = refuse; }
  const std::vector<std::string>& Switches() const { return switches_; }

  std::optional<CrtcModes> CrtcAt(const WinRect& monitor) override;
  bool SetMode(CrtcId crtc, ModeId mode) override;
  bool SetMark(const ModeMark& mark) override;
  std::vector<ModeMark> Marks() override;
  void RemoveMark(CrtcId crtc) override;

 private:
  struct Crtc {
    WinRect monitor;
    ModeId current = 0;
    std::vector<DisplayMode> modes;
  };
  std::map<CrtcId, Crtc> crtcs_;
  std::map<CrtcId, ModeId> marks_;
  bool refuse_ = false;
  std::vector<std::string> switches_;
};

// A 1920x1080 mode of `id` at `hz`, with CEA-like totals.
DisplayMode FakeMode1080(ModeId id, double hz, std::uint32_t flags = 0);

}  // namespace cv
