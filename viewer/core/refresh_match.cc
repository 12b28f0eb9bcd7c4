/*
 * Holds a title back until the display shows a mode that suits its frame rate. OnFrameRate asks
 * Target for a mode, switches through the keeper and parks the play callback in waiting_. The
 * settle step or Restore then runs it through Release. Paths that need no wait call play directly,
 * so waiting_ is set only after a successful switch with a delay.
 */
#include "viewer/core/refresh_match.h"

#include "platform/refresh_choice.h"

namespace cv {

RefreshMatch::RefreshMatch(const ViewerSettings& settings, DisplayModes& modes, SettleTimer& settle,
                           LogSink& log)
    : settings_(settings), modes_(modes), keeper_(modes), settle_(settle), log_(log) {}

// The pending settle step captures this and must not outlive the object.
RefreshMatch::~RefreshMatch() { settle_.Cancel(); }

void RefreshMatch::Release() {
  settle_.Cancel();
  if (!waiting_) return;
  // waiting_ is emptied before the call, so a Release reached from inside play finds nothing and
  // the title is not started twice.
  const std::function<void()> play = std::move(waiting_);
  waiting_ = nullptr;
  play();
}

void RefreshMatch::OnFrameRate(double fps, std::function<void()> play) {
  Release();
  if (!settings_.matchRefresh) {
    play();
    return;
  }
  const std::optional<CrtcModes> crtc = modes_.CrtcAt(monitor_);
  if (!crtc) {
    log_.Line("Display refresh: this display's mode cannot be switched; it stays");
    play();
    return;
  }
  const ModeId target = Target(fps, *crtc);
  if (target == 0 || target == crtc->current) {
    play();
    return;
  }
  DisplayMode mode;
  for (const DisplayMode& m : crtc->modes) {
    if (m.id == target) mode = m;
  }
  if (!keeper_.Switch(crtc->crtc, crtc->current, target)) {
    LogLine(log_, "Display refresh: the display refused %dx%d at %.3f Hz; the mode stays",
            mode.width, mode.height, RefreshHz(mode));
    play();
    return;
  }
  LogLine(log_, "Display refresh: %.3f fps shown at %dx%d %.3f Hz, after %d ms to settle", fps,
          mode.width, mode.height, RefreshHz(mode), settings_.refreshDelayMilliseconds);
  if (settings_.refreshDelayMilliseconds <= 0) {
    play();
    return;
  }
  waiting_ = std::move(play);
  settle_.Start(settings_.refreshDelayMilliseconds, [this] { Release(); });
}

ModeId RefreshMatch::Target(double fps, const CrtcModes& crtc) {
  const DisplayMode* current = nullptr;
  for (const DisplayMode& m : crtc.modes) {
    if (m.id == crtc.current) current = &m;
  }
  // The desktop's mode, when an earlier title of this run switched.
  const ModeId desktop = keeper_.desktop() ? keeper_.desktop()->mode : 0;
  if (current) {
    if (const std::optional<DisplayMode> chosen =
            ChooseRefreshMode(fps, current->width, current->height, crtc.modes))
      return chosen->id;
  }
  // Negated so that NaN lands here too. An unknown rate keeps whatever mode is showing, even one
  // set for an earlier title, whereas a known rate without a fit goes back to the desktop's.
  if (!(fps > 0)) {
    log_.Line("Display refresh: the title does not tell its frame rate; the mode stays");
    return 0;
  }
  LogLine(log_, "Display refresh: no %dx%d mode fits %.3f fps; %s", current ? current->width : 0,
          current ? current->height : 0, fps,
          desktop ? "the desktop's mode comes back" : "the mode stays");
  return desktop;
}

void RefreshMatch::Restore() {
  // The mode goes back first, so a held title starts at the desktop's mode.
  keeper_.Restore();
  Release();
}

}  // namespace cv
