#include "viewer/player/mpv_player.h"

#include <QPalette>
#include <QPointer>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "viewer/player/mpv_format.h"
#include "viewer/player/mpv_properties.h"
#include "viewer/player/native_window.h"

namespace cv {

namespace {

constexpr double kFarthest = 1e9;  // seconds; beyond any media

}  // namespace

CWMPPlayer4::CWMPPlayer4(QWidget* parent, LogSink& log)
    : QWidget(parent),
      log_(log),
      deinterlace_(log),
      screenSaver_(log, ScreenOnWays([this] {
                     // The viewer's top-level window, once it has one.
                     return static_cast<std::uint32_t>(window()->internalWinId());
                   })),
      windowBinding_(
          *this, [this] { EndMpv(); }, [this] { LoadAwaitedTitle(); }) {
  setAttribute(Qt::WA_NativeWindow);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  try {
    mpv_ = std::make_unique<MpvInstance>(
        log_, static_cast<MpvEventSink&>(*this),
        MpvScanCalls{[this] { ScanReachedStart(); },
                     [this](const std::string& why) { ScanFailed(why); }});
  } catch (const PlayerError& error) {
    setUpError_ = error.what();
    return;
  }
  deinterlace_.set_automatic(mpv_->automaticDeinterlacing);
  // The one value that matters before mpv's first report: the volume
  // command steps from it.
  facts_.volume = mpv_->client.GetDouble("volume");
}

CWMPPlayer4::~CWMPPlayer4() = default;

void CWMPPlayer4::EndMpv() {
  if (!mpv_) return;
  mpv_.reset();
  heldTitles_.clear();
  setUpError_ = "the player's window is gone";
}

void CWMPPlayer4::Fold(const mpv_event& event) {
  MpvClient& mpv = mpv_->client;
  log_.OnEvent(event);
  deinterlace_.OnEvent(mpv, event);
  if (std::optional<HeldTitle> held = mpv_->frameRateHold.OnEvent(event)) {
    heldTitles_.push_back(std::move(*held));
    return;
  }
  switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(event.data);
      OnStartFile(facts_, start->playlist_entry_id);
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      OnPlaybackRestart(facts_);
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      OnEndFile(facts_, end->playlist_entry_id, end->reason, end->error, end->playlist_insert_id);
      break;
    }
    case MPV_EVENT_SHUTDOWN:
      OnCloseRequested(facts_);
      break;
    case MPV_EVENT_PROPERTY_CHANGE:
      FoldPropertyChange(facts_, *static_cast<const mpv_event_property*>(event.data));
      break;
    default:
      break;
  }
  if (const std::string line = mpv_->outputReport.OnEvent(event); !line.empty()) log_.Write(line);
}

void CWMPPlayer4::Act() {
  // This returns to Qt's loop: a failure in here ends the event, nothing
  // more. A handler may end mpv, or delete the player: after each the
  // player looks again before it goes on.
  const QPointer<CWMPPlayer4> alive(this);
  try {
    std::vector<HeldTitle> held = std::exchange(heldTitles_, {});
    for (HeldTitle& title : held) {
      RaiseFrameRate(title.fps, std::move(title.play));
      if (!alive) return;
    }
    UpdatePlayState();
  } catch (const std::exception& error) {
    if (alive) LogFailure("mpv events", error.what());
  }
}

void CWMPPlayer4::LogFailure(const char* where, const char* what) {
  log_.Write(std::string("Player event failed in ") + where + ": " + what);
}

void CWMPPlayer4::UpdatePlayState() {
  // A forward scan ends where the media ends; any scan ends with the media.
  if (facts_.scan == ScanMode::kForward && facts_.eofReached) facts_.scan = ScanMode::kNone;
  if (facts_.scan == ScanMode::kNone) EndScan();
  int state = DerivePlayState(facts_);
  if (state == playState_) return;
  playState_ = state;
  screenSaver_.Follow(state);
  Raise(state);
}

// The event is a boundary of its own: a failing handler ends the event, not
// the player call that raised it.
void CWMPPlayer4::Raise(int state) {
  try {
    RaisePlayStateChange(state);
  } catch (const std::exception& error) {
    LogFailure("PlayStateChange", error.what());
  }
}

void CWMPPlayer4::SetPause(bool pause) {
  if (mpv_) mpv_->client.SetFlag("pause", pause);
  facts_.paused = pause;
}

void CWMPPlayer4::put_URL(const std::string& url) {
  if (!mpv_) throw PlayerError(setUpError_);
  if (url.empty()) {
    close();
    return;
  }
  EndScan();
  awaitedUrl_.clear();
  mpv_->frameRateHold.ReleaseAll();  // mpv opens the next title only once the last is let go
  SetPause(false);                   // autoStart
  if (NativeWindowMapped(*this)) {
    Load(url);
  } else {
    // Opening, and no event of mpv's is about it until it is loaded.
    log_.Write("The title waits for the player's window to be shown");
    awaitedUrl_ = url;
    OnLoadRequested(facts_, PlayFacts::kNoEntry);
  }
  UpdatePlayState();
}

void CWMPPlayer4::Load(const std::string& url) {
  windowBinding_.Bind(mpv_->client);
  log_.OnLoadRequested();
  OnLoadRequested(facts_, mpv_->client.CommandForInt({"loadfile", url.c_str(), "replace"},
                                                     "playlist_entry_id", PlayFacts::kAnyEntry));
}

void CWMPPlayer4::LoadAwaitedTitle() {
  if (!AwaitingWindow() || !mpv_ || !NativeWindowMapped(*this)) return;
  const std::string url = std::move(awaitedUrl_);
  awaitedUrl_.clear();
  // This runs from Qt's loop: a refusal cannot reach put_URL's caller, so
  // it is logged, and the title ends as one that could not be opened.
  try {
    Load(url);
  } catch (const PlayerError& error) {
    LogFailure("put_URL", error.what());
    OnCloseRequested(facts_);
  }
  UpdatePlayState();
}

void CWMPPlayer4::close() {
  awaitedUrl_.clear();
  if (!mpv_) return;
  EndScan();
  mpv_->frameRateHold.ReleaseAll();
  mpv_->client.Command({"stop"});
  OnCloseRequested(facts_);
  UpdatePlayState();
}

std::string CWMPPlayer4::get_status() {
  int buffering = 0;
  if (playState_ == kPlayStateBuffering) buffering = facts_.bufferingPercent;
  std::string error;
  if (playState_ == kPlayStateReady && facts_.lastError != 0)
    error = log_.openFailure().empty() ? mpv_error_string(facts_.lastError) : log_.openFailure();
  return StatusText(playState_, buffering, error);
}

void CWMPPlayer4::SeekTo(double seconds) {
  if (mpv_) mpv_->client.SetDouble("time-pos", seconds);
}

void CWMPPlayer4::EndScan() {
  if (mpv_) mpv_->scan.End();
}

void CWMPPlayer4::Play() {
  if (!HasMedia()) return;
  facts_.scan = ScanMode::kNone;
  EndScan();
  if (IsLoaded() && facts_.eofReached) SeekTo(0);
  SetPause(false);
  facts_.stopped = false;
  UpdatePlayState();
}

void CWMPPlayer4::Stop() {
  if (!HasMedia()) return;
  facts_.scan = ScanMode::kNone;
  EndScan();
  SetPause(true);
  if (IsLoaded()) SeekTo(0);
  facts_.stopped = true;
  UpdatePlayState();
}

void CWMPPlayer4::Pause() {
  if (!HasMedia()) return;
  facts_.scan = ScanMode::kNone;
  EndScan();
  SetPause(true);
  UpdatePlayState();
}

void CWMPPlayer4::FastForward() {
  if (!IsLoaded() || facts_.eofReached || !mpv_) return;
  mpv_->scan.StartForward();
  facts_.paused = false;  // a forward scan plays
  facts_.scan = ScanMode::kForward;
  facts_.stopped = false;
  UpdatePlayState();
}

void CWMPPlayer4::FastReverse() {
  if (!IsLoaded() || !mpv_) return;
  mpv_->scan.StartBackward(Position());
  facts_.paused = true;  // a backward scan steps while paused
  facts_.scan = ScanMode::kReverse;
  facts_.stopped = false;
  UpdatePlayState();
}

void CWMPPlayer4::ScanReachedStart() {
  facts_.scan = ScanMode::kNone;
  try {
    SetPause(false);
    UpdatePlayState();
  } catch (const std::exception& error) {
    LogFailure("scan", error.what());
  }
}

void CWMPPlayer4::ScanFailed(const std::string& why) {
  LogFailure("scan", why.c_str());
  facts_.scan = ScanMode::kNone;
  try {
    UpdatePlayState();
  } catch (const std::exception& error) {
    LogFailure("scan", error.what());
  }
}

double CWMPPlayer4::Position() {
  if (!HasMedia()) return 0;
  return facts_.position > 0 ? facts_.position : 0;
}

void CWMPPlayer4::PutPosition(double seconds) {
  if (!HasMedia()) return;
  // mpv counts a negative absolute target from the end.
  if (!(seconds > 0)) seconds = 0;
  if (seconds > kFarthest) seconds = kFarthest;
  SeekTo(seconds);
  if (facts_.scan == ScanMode::kReverse && mpv_) mpv_->scan.MovedTo(seconds);
}

int CWMPPlayer4::Volume() {
  const double volume = facts_.volume;
  if (!(volume > 0)) return 0;
  return volume >= 100 ? 100 : static_cast<int>(std::lround(volume));
}

void CWMPPlayer4::PutVolume(int volume) {
  // mpv takes volumes above 100 (amplified) and refuses negative ones.
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  if (mpv_) mpv_->client.SetDouble("volume", volume);
  facts_.volume = volume;
}

double CWMPPlayer4::Duration() {
  if (!HasMedia()) return 0;
  return facts_.duration > 0 ? facts_.duration : 0;
}

int CWMPPlayer4::DownloadProgress() {
  if (!IsLoaded()) return 0;
  return CachedPercent(facts_.viaNetwork, facts_.cacheHoldsEnd, facts_.cacheEnd, Duration());
}

// The sub-object fronts.

void CWMPControls::play() { player_.Play(); }
void CWMPControls::stop() { player_.Stop(); }
void CWMPControls::pause() { player_.Pause(); }
void CWMPControls::fastForward() { player_.FastForward(); }
void CWMPControls::fastReverse() { player_.FastReverse(); }
double CWMPControls::get_currentPosition() { return player_.Position(); }
void CWMPControls::put_currentPosition(double seconds) { player_.PutPosition(seconds); }
std::string CWMPControls::get_currentPositionString() {
  return player_.HasMedia() ? FormatPlayerTime(player_.Position()) : "";
}

int CWMPSettings::get_volume() { return player_.Volume(); }
void CWMPSettings::put_volume(int volume) { player_.PutVolume(volume); }

double CWMPMedia::get_duration() { return player_.Duration(); }
std::string CWMPMedia::get_durationString() {
  double duration = player_.Duration();
  return duration > 0 ? FormatPlayerTime(duration) : "";
}

int CWMPNetwork::get_downloadProgress() { return player_.DownloadProgress(); }

}  // namespace cv
