/*
 * Each player call passes through Record first, which notes it and may throw, and only then
 * touches the scripted fields. A call told to fail is therefore still listed, but leaves url,
 * position and volume as they were. SetPlayState is the test's own way in and records nothing
 * itself.
 */
#include "viewer/core/testing/fake_player.h"

#include <cstdio>

namespace cv {
namespace {

std::string Number(double value) {
  char text[64];
  // Seventeen significant digits keep different doubles apart, and %g drops trailing zeros: 130.5
  // stays "130.5".
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool IsGet(const std::string& call) {
  const std::size_t dot = call.find('.');
  return call.compare(dot == std::string::npos ? 0 : dot + 1, 4, "get_") == 0;
}

}  // namespace

std::vector<std::string> FakePlayer::Actions() const {
  std::vector<std::string> actions;
  for (const std::string& call : calls_) {
    if (!IsGet(call)) actions.push_back(call);
  }
  return actions;
}

void FakePlayer::SetPlayState(int state) {
  const bool changed = state != playState;
  playState = state;
  // Raised after the store, so a handler that asks for the play state gets the new one.
  if (changed) RaisePlayStateChange(state);
}

// Replaces an earlier count for that name; 0 lets the call succeed again.
void FakePlayer::FailCall(const std::string& name, int times) { failures_[name] = times; }

void FakePlayer::Record(const std::string& name, const std::string& argument) {
  // An empty argument leaves the bare name: put_URL("") is recorded as "put_URL".
  const std::string call = argument.empty() ? name : name + "(" + argument + ")";
  calls_.push_back(call);
  if (trace_ != nullptr) trace_->push_back("player: " + call);
  if (failEveryCall_) throw PlayerError("scripted failure of " + name);
  auto failure = failures_.find(name);
  if (failure == failures_.end() || failure->second == 0) return;
  // A count of 2 throws twice, then rests at 0; a negative one is never lowered.
  if (failure->second > 0) --failure->second;
  throw PlayerError("scripted failure of " + name);
}

void FakePlayer::put_URL(const std::string& newUrl) {
  Record("put_URL", newUrl);
  url = newUrl;
}
void FakePlayer::close() { Record("close"); }
int FakePlayer::get_playState() {
  Record("get_playState");
  return playState;
}
std::string FakePlayer::get_status() {
  Record("get_status");
  return status;
}
void FakePlayer::put_fullScreen(bool value) { Record("put_fullScreen", value ? "true" : "false"); }

void FakePlayer::play() { Record("controls.play"); }
void FakePlayer::stop() { Record("controls.stop"); }
void FakePlayer::pause() { Record("controls.pause"); }
void FakePlayer::fastForward() { Record("controls.fastForward"); }
void FakePlayer::fastReverse() { Record("controls.fastReverse"); }
double FakePlayer::get_currentPosition() {
  Record("controls.get_currentPosition");
  return position;
}
void FakePlayer::put_currentPosition(double seconds) {
  Record("controls.put_currentPosition", Number(seconds));
  position = seconds;
}
std::string FakePlayer::get_currentPositionString() {
  Record("controls.get_currentPositionString");
  return positionString;
}

int FakePlayer::get_volume() {
  Record("settings.get_volume");
  return volume;
}
void FakePlayer::put_volume(int value) {
  Record("settings.put_volume", std::to_string(value));
  volume = value;
}

double FakePlayer::get_duration() {
  Record("currentMedia.get_duration");
  return duration;
}
std::string FakePlayer::get_durationString() {
  Record("currentMedia.get_durationString");
  return durationString;
}

int FakePlayer::get_downloadProgress() {
  Record("network.get_downloadProgress");
  return downloadProgress;
}

}  // namespace cv
