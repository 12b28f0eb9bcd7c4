// The media player as the viewer sees it: the members it calls and the one
// event it receives, in the player's own units (seconds as doubles, volume
// 0..100, download progress in per cent, play states 0..11).
//
// A get on a player with nothing loaded answers 0 or an empty text. A call
// the player refuses throws PlayerError; the viewer's handler boundaries
// (timer, event) catch it and log one line.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace cv {

// Play states, as raised by PlayStateChange and read from playState.
enum PlayState : int {
  kPlayStateUndefined = 0,
  kPlayStateStopped = 1,
  kPlayStatePaused = 2,
  kPlayStatePlaying = 3,
  kPlayStateScanForward = 4,
  kPlayStateScanReverse = 5,
  kPlayStateBuffering = 6,
  kPlayStateWaiting = 7,
  kPlayStateMediaEnded = 8,
  kPlayStateTransitioning = 9,
  kPlayStateReady = 10,
  kPlayStateReconnecting = 11,
};

class PlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlayerControls {
 public:
  virtual ~PlayerControls() = default;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void pause() = 0;
  virtual void fastForward() = 0;
  virtual void fastReverse() = 0;
  virtual double get_currentPosition() = 0;
  virtual void put_currentPosition(double seconds) = 0;
  virtual std::string get_currentPositionString() = 0;
};

class PlayerSettings {
 public:
  virtual ~PlayerSettings() = default;
  virtual int get_volume() = 0;
  virtual void put_volume(int volume) = 0;
};

class PlayerMedia {
 public:
  virtual ~PlayerMedia() = default;
  virtual double get_duration() = 0;
  virtual std::string get_durationString() = 0;
};

class PlayerNetwork {
 public:
  virtual ~PlayerNetwork() = default;
  virtual int get_downloadProgress() = 0;
};

class Player {
 public:
  virtual ~Player() = default;
  virtual void put_URL(const std::string& url) = 0;
  virtual void close() = 0;
  virtual PlayerControls& controls() = 0;
  virtual PlayerSettings& settings() = 0;
  virtual PlayerMedia& currentMedia() = 0;
  virtual PlayerNetwork& network() = 0;
  virtual int get_playState() = 0;
  virtual std::string get_status() = 0;
  virtual void put_fullScreen(bool fullScreen) = 0;

  // PlayStateChange: raised on the UI thread at every change of play state,
  // possibly nested inside one of the calls above.
  void SetPlayStateChangeHandler(std::function<void(int)> handler) {
    onPlayStateChange_ = std::move(handler);
  }

  // The frame-rate hold: raised on the UI thread once a title's frame rate
  // is known (0 when the title does not tell it) and before its first frame
  // shows. The title waits until the handler calls `play`, once, then or
  // later. Without a handler it goes on at once.
  using FrameRateHandler = std::function<void(double fps, std::function<void()> play)>;
  void SetFrameRateHandler(FrameRateHandler handler) { onFrameRate_ = std::move(handler); }

 protected:
  void RaisePlayStateChange(int newState) {
    if (onPlayStateChange_) onPlayStateChange_(newState);
  }
  void RaiseFrameRate(double fps, std::function<void()> play) {
    if (onFrameRate_) {
      onFrameRate_(fps, std::move(play));
    } else {
      play();
    }
  }

 private:
  std::function<void(int)> onPlayStateChange_;
  FrameRateHandler onFrameRate_;
};

}  // namespace cv
