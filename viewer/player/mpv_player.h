// The player over libmpv: CWMPPlayer4 is a native child widget into whose X
// window mpv draws (option "wid"); CWMPControls, CWMPSettings, CWMPMedia and
// CWMPNetwork are its thin sub-object fronts.
//
// mpv is created and initialised by the constructor, so every member works
// from then on: with nothing loaded the gets answer 0 or "" (the volume, a
// setting, reads as set) and the transport calls do nothing. The widget's X
// window is handed to mpv, and the title to open with it, only once the X
// server has mapped that window: mpv takes the first MapNotify it sees on
// its parent for the map of its own video window, so a parent mapped after
// mpv has made that window and before the first frame leaves mpv's window
// unmapped, and the screen black, for the rest of playback. A put_URL before
// the window is shown therefore waits, opening (Transitioning), until it is.
// The owner shows its window and then calls put_URL and controls().play().
// If mpv cannot be set up, put_URL throws PlayerError with the reason and
// everything else stays inert; so it is once the widget's X window goes
// (mpv ends before it: mpv_window_binding.h).
//
// Each title waits before its first frame for the frame-rate handler
// (Player::SetFrameRateHandler; mpv_frame_rate_hold.h).
//
// put_URL starts playing by itself (autoStart). controls().stop() keeps the
// media, paused at its start, and play() goes on from there; at the end of
// the media the last frame stays (MediaEnded, position readable) and play()
// starts over; close() unloads the media.
//
// The player is a facade over its parts, each in a file of its own: the
// mpv instance and what is bound to it (mpv_instance.h), the event pump
// (mpv_event_pump.h), the window binding and its teardown
// (mpv_window_binding.h), the play facts (mpv_properties.h,
// mpv_play_state.h) and the screen-on hold (screen_on_ways.h). A drain of
// mpv's events folds each observed property's change into the play facts
// and notes each title at the frame-rate hook; then, once mpv has none
// left, the player raises the frame rates noted and derives the play state
// once, raising PlayStateChange when it changed. A handler may end mpv or
// the player itself: after each raise the player looks again. The getters
// answer from the facts and never wait for mpv. Calls on the player that
// change the play state write what they set into the facts and raise the
// event before they return.
//
// Failures that end in Qt's loop (a failing event handler, a refused scan
// step) cannot go to a caller: each is logged as one line.
//
// The application must set Qt::AA_DontCreateNativeWidgetSiblings before it
// creates QApplication, and the C numeric locale after (mpv needs it).
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "viewer/core/player.h"
#include "viewer/player/mpv_deinterlace.h"
#include "viewer/player/mpv_event_pump.h"
#include "viewer/player/mpv_instance.h"
#include "viewer/player/mpv_log.h"
#include "viewer/player/mpv_play_state.h"
#include "viewer/player/mpv_window_binding.h"
#include "viewer/player/screen_on_ways.h"

namespace cv {

class CWMPPlayer4;

class CWMPControls final : public PlayerControls {
 public:
  explicit CWMPControls(CWMPPlayer4& player) : player_(player) {}
  void play() override;
  void stop() override;
  void pause() override;
  void fastForward() override;
  void fastReverse() override;
  double get_currentPosition() override;
  void put_currentPosition(double seconds) override;
  std::string get_currentPositionString() override;

 private:
  CWMPPlayer4& player_;
};

class CWMPSettings final : public PlayerSettings {
 public:
  explicit CWMPSettings(CWMPPlayer4& player) : player_(player) {}
  int get_volume() override;
  void put_volume(int volume) override;

 private:
  CWMPPlayer4& player_;
};

class CWMPMedia final : public PlayerMedia {
 public:
  explicit CWMPMedia(CWMPPlayer4& player) : player_(player) {}
  double get_duration() override;
  std::string get_durationString() override;

 private:
  CWMPPlayer4& player_;
};

class CWMPNetwork final : public PlayerNetwork {
 public:
  explicit CWMPNetwork(CWMPPlayer4& player) : player_(player) {}
  int get_downloadProgress() override;

 private:
  CWMPPlayer4& player_;
};

class CWMPPlayer4 : public QWidget, public Player, private MpvEventSink {
  Q_OBJECT

 public:
  // `log` takes the player's own lines (mpv's messages, the config file,
  // the screen saver); without one they are dropped.
  explicit CWMPPlayer4(QWidget* parent = nullptr, LogSink& log = DiscardingLogSink());
  ~CWMPPlayer4() override;

  void put_URL(const std::string& url) override;
  void close() override;
  PlayerControls& controls() override { return controls_; }
  PlayerSettings& settings() override { return settings_; }
  PlayerMedia& currentMedia() override { return media_; }
  PlayerNetwork& network() override { return network_; }
  int get_playState() override { return playState_; }
  std::string get_status() override;
  // Nothing to do: the video always fills this widget, which its owner
  // places and sizes.
  void put_fullScreen(bool) override {}
  // True while a title waits for the widget's window to be mapped.
  bool AwaitingWindow() const { return !awaitedUrl_.empty(); }

 private:
  friend class CWMPControls;
  friend class CWMPSettings;
  friend class CWMPMedia;
  friend class CWMPNetwork;

  // The drain of mpv's events (MpvEventSink).
  void Fold(const mpv_event& event) override;
  void Act() override;
  // Binds the window and loads `url`; PlayerError when mpv refuses.
  void Load(const std::string& url);
  // The awaited title, once the window is mapped (after a show or resize).
  void LoadAwaitedTitle();
  // Ends mpv, taking its video output down: the player is inert from then on.
  // The window binding calls it as the widget's window is about to go.
  void EndMpv();
  void UpdatePlayState();
  // Raises PlayStateChange; a failing handler ends the event only.
  void Raise(int state);
  void LogFailure(const char* where, const char* what);
  void SetPause(bool pause);
  bool HasMedia() const { return facts_.phase != MediaPhase::kNone; }
  bool IsLoaded() const { return facts_.phase == MediaPhase::kLoaded; }
  void SeekTo(double seconds);
  void EndScan();
  void ScanReachedStart();
  void ScanFailed(const std::string& why);

  void Play();
  void Stop();
  void Pause();
  void FastForward();
  void FastReverse();
  double Position();
  void PutPosition(double seconds);
  int Volume();
  void PutVolume(int volume);
  double Duration();
  int DownloadProgress();

  MpvLog log_;
  MpvDeinterlace deinterlace_;
  PlayFacts facts_;
  int playState_ = kPlayStateUndefined;
  std::string awaitedUrl_;             // put, waiting for the window to be mapped
  std::vector<HeldTitle> heldTitles_;  // noted in a drain, raised after it
  CWMPControls controls_{*this};
  CWMPSettings settings_{*this};
  CWMPMedia media_{*this};
  CWMPNetwork network_{*this};
  ScreenOnHold screenSaver_;
  // Why the player is inert, once mpv_ is null.
  std::string setUpError_;
  // mpv and what is bound to it; null once ended. A member of the widget,
  // it ends before QWidget's destructor takes the window mpv draws in.
  std::unique_ptr<MpvInstance> mpv_;
  // Ends mpv should the window go before the widget (see EndMpv).
  MpvWindowBinding windowBinding_;
};

}  // namespace cv
