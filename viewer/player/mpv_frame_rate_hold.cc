#include "viewer/player/mpv_frame_rate_hold.h"

#include <cstring>
#include <string>

namespace cv {
namespace {

constexpr const char* kHookName = "on_preloaded";
constexpr std::uint64_t kHookUserData = 0x46505348;  // tells our hook's events apart

std::string GetString(mpv_handle* mpv, const std::string& name) {
  char* value = mpv_get_property_string(mpv, name.c_str());
  if (!value) return {};
  std::string text(value);
  mpv_free(value);
  return text;
}

}  // namespace

MpvFrameRateHold::MpvFrameRateHold() : state_(std::make_shared<State>()) {}

MpvFrameRateHold::~MpvFrameRateHold() { Detach(); }

void MpvFrameRateHold::Attach(mpv_handle* mpv) {
  state_->mpv = mpv;
  mpv_hook_add(mpv, kHookUserData, kHookName, 0);
}

void MpvFrameRateHold::Detach() {
  state_->held.clear();
  state_->mpv = nullptr;
}

void MpvFrameRateHold::Continue(State& state, std::uint64_t id) {
  if (state.held.erase(id) == 0 || !state.mpv) return;
  mpv_hook_continue(state.mpv, id);
}

bool MpvFrameRateHold::OnEvent(const mpv_event& event, const Raise& raise) {
  if (event.event_id != MPV_EVENT_HOOK || event.reply_userdata != kHookUserData) return false;
  const auto* hook = static_cast<const mpv_event_hook*>(event.data);
  if (!state_->mpv) return true;
  state_->held.insert(hook->id);
  const std::weak_ptr<State> weak = state_;
  const std::uint64_t id = hook->id;
  std::function<void()> play = [weak, id] {
    if (const std::shared_ptr<State> state = weak.lock()) Continue(*state, id);
  };
  const double fps = TitleFrameRate(state_->mpv);
  if (raise) {
    raise(fps, std::move(play));
  } else {
    play();
  }
  return true;
}

void MpvFrameRateHold::ReleaseAll() {
  const std::set<std::uint64_t> held = state_->held;
  for (std::uint64_t id : held) Continue(*state_, id);
}

double MpvFrameRateHold::TitleFrameRate(mpv_handle* mpv) {
  std::int64_t count = 0;
  if (mpv_get_property(mpv, "track-list/count", MPV_FORMAT_INT64, &count) < 0) return 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string track = "track-list/" + std::to_string(i) + "/";
    if (GetString(mpv, track + "type") != "video") continue;
    if (GetString(mpv, track + "albumart") == "yes") continue;
    double fps = 0;
    if (mpv_get_property(mpv, (track + "demux-fps").c_str(), MPV_FORMAT_DOUBLE, &fps) < 0) fps = 0;
    return fps > 0 ? fps : 0;
  }
  return 0;
}

}  // namespace cv
