/*
 * Keeps titles waiting at an mpv hook until they are let go. OnEvent records the hook's id in a
 * shared State and returns the frame rate with a play function. Both play and ReleaseAll end in
 * Continue, which resumes mpv for an id still recorded.
 */
#include "viewer/player/mpv_frame_rate_hold.h"

#include <string>

namespace cv {
namespace {

constexpr const char* kHookName = "on_preloaded";
constexpr std::uint64_t kHookUserData = 0x46505348;  // tells our hook's events apart

}  // namespace

MpvFrameRateHold::MpvFrameRateHold(MpvClient& mpv) : mpv_(mpv), state_(std::make_shared<State>()) {
  if (!mpv.valid()) return;
  state_->mpv = mpv.handle();
  mpv_hook_add(mpv.handle(), kHookUserData, kHookName, 0);
}

MpvFrameRateHold::~MpvFrameRateHold() {
  ReleaseAll();
  state_->mpv = nullptr;  // a `play` kept past the hold reaches nothing
}

void MpvFrameRateHold::Continue(State& state, std::uint64_t id) {
  // Erasing first makes this work once per id: a repeated play finds nothing to erase and never
  // reaches mpv.
  if (state.held.erase(id) == 0 || !state.mpv) return;
  mpv_hook_continue(state.mpv, id);
}

std::optional<HeldTitle> MpvFrameRateHold::OnEvent(const mpv_event& event) {
  if (event.event_id != MPV_EVENT_HOOK || event.reply_userdata != kHookUserData)
    return std::nullopt;
  const auto* hook = static_cast<const mpv_event_hook*>(event.data);
  state_->held.insert(hook->id);
  // A weak pointer keeps a stored play from prolonging the State's life.
  const std::weak_ptr<State> weak = state_;
  const std::uint64_t id = hook->id;
  return HeldTitle{TitleFrameRate(mpv_), [weak, id] {
                     if (const std::shared_ptr<State> state = weak.lock()) Continue(*state, id);
                   }};
}

void MpvFrameRateHold::ReleaseAll() {
  // Iterates over a copy, because Continue erases from state_->held and would invalidate the
  // loop's iterator.
  const std::set<std::uint64_t> held = state_->held;
  for (std::uint64_t id : held) Continue(*state_, id);
}

double MpvFrameRateHold::TitleFrameRate(MpvClient& mpv) {
  const long long count = mpv.GetInt("track-list/count");
  for (long long i = 0; i < count; ++i) {
    const std::string track = "track-list/" + std::to_string(i) + "/";
    if (mpv.GetString((track + "type").c_str()) != "video") continue;
    // Cover art is listed as a video track too. With tracks cover, audio and film at 25 fps, the
    // loop passes the first two and answers 25.
    if (mpv.GetString((track + "albumart").c_str()) == "yes") continue;
    const double fps = mpv.GetDouble((track + "demux-fps").c_str());
    return fps > 0 ? fps : 0;
  }
  return 0;
}

}  // namespace cv
