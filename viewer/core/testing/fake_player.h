// A player for tests: records every call in order (gets included) and plays
// back what the test scripts: play state, status, positions, duration,
// volume, download progress, and failures of chosen calls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "viewer/core/player.h"

namespace cv {

class FakePlayer : public Player,
                   private PlayerControls,
                   private PlayerSettings,
                   private PlayerMedia,
                   private PlayerNetwork {
 public:
  // Calls are recorded as "controls.play", "put_URL(file:///a.mkv)",
  // "controls.put_currentPosition(130.5)", "settings.get_volume", ...
  // When `trace` is given every call is appended there as well, so a test
  // can interleave it with log lines and window calls.
  explicit FakePlayer(std::vector<std::string>* trace = nullptr) : trace_(trace) {}

  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The recorded calls that are not gets.
  std::vector<std::string> Actions() const;

  // Script. SetPlayState raises PlayStateChange when the state changes.
  void SetPlayState(int state);
  // A title's frame rate is known: raises the hold. `released` counts the
  // titles let go since.
  void KnowFrameRate(double fps) {
    RaiseFrameRate(fps, [this] { ++released; });
  }
  int released = 0;
  int playState = kPlayStateUndefined;
  std::string status;
  double position = 0.0;
  std::string positionString;
  double duration = 0.0;
  std::string durationString;
  int volume = 50;
  int downloadProgress = 0;
  std::string url;

  // The named call (as recorded, without its argument, e.g.
  // "controls.stop") throws PlayerError the next `times` times it is made;
  // times < 0: every time.
  void FailCall(const std::string& name, int times = -1);
  // Every call throws PlayerError from now on: a player that refuses all.
  void FailEveryCall() { failEveryCall_ = true; }

  // Player
  void put_URL(const std::string& newUrl) override;
  void close() override;
  PlayerControls& controls() override { return *this; }
  PlayerSettings& settings() override { return *this; }
  PlayerMedia& currentMedia() override { return *this; }
  PlayerNetwork& network() override { return *this; }
  int get_playState() override;
  std::string get_status() override;
  void put_fullScreen(bool value) override;

 private:
  // PlayerControls
  void play() override;
  void stop() override;
  void pause() override;
  void fastForward() override;
  void fastReverse() override;
  double get_currentPosition() override;
  void put_currentPosition(double seconds) override;
  std::string get_currentPositionString() override;
  // PlayerSettings
  int get_volume() override;
  void put_volume(int value) override;
  // PlayerMedia
  double get_duration() override;
  std::string get_durationString() override;
  // PlayerNetwork
  int get_downloadProgress() override;

  void Record(const std::string& name, const std::string& argument = "");

  std::vector<std::string>* trace_;
  std::vector<std::string> calls_;
  std::map<std::string, int> failures_;
  bool failEveryCall_ = false;
};

}  // namespace cv
