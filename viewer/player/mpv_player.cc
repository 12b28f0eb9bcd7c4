#include "viewer/player/mpv_player.h"

#include <QMetaObject>
#include <QPalette>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <exception>

#include "viewer/player/mpv_format.h"
#include "viewer/player/mpv_options.h"
#include "viewer/player/mpv_properties.h"
#include "viewer/player/native_window.h"
#include "viewer/player/video_output.h"

namespace cv {

namespace {

constexpr double kFarthest = 1e9;  // seconds; beyond any media

}  // namespace

CWMPPlayer4::CWMPPlayer4(QWidget* parent, LogSink& log)
    : QWidget(parent),
      log_(log),
      deinterlace_(log),
      scan_(
          mpv_, [this] { ScanReachedStart(); },
          [this](const std::string& why) { ScanFailed(why); }),
      screenSaver_(log, ScreenOnWays([this] {
                     // The viewer's top-level window, once it has one.
                     return static_cast<std::uint32_t>(window()->internalWinId());
                   })) {
  setAttribute(Qt::WA_NativeWindow);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  SetUp();
}

CWMPPlayer4::~CWMPPlayer4() {
  scan_.blockSignals(true);
  EndMpv();
}

// mpv's video output lives in a window of its own inside this widget's
// window, and unmaps and destroys it as it ends, after it has given Xlib's
// error handling back: were our window gone by then, the error would end
// the program (Xlib's default handler exits). So mpv ends first, and for
// good, whenever our window goes: with the widget, or before, as Qt closes
// the dialog's windows (QDialog::done) while mpv may still be taking its
// output down after a "stop".
void CWMPPlayer4::EndMpv() {
  if (!mpv_.valid()) return;
  outputReport_.Close();
  frameRateHold_.ReleaseAll();
  frameRateHold_.Detach();
  mpv_.Reset();
  setUpError_ = "the player's window is gone";
}

bool CWMPPlayer4::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::PlatformSurface && watched == windowHandle() &&
      static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
    EndMpv();
  return QWidget::eventFilter(watched, event);
}

void CWMPPlayer4::SetUp() {
  if (!mpv_.valid()) {
    setUpError_ = "mpv could not be created";
    return;
  }
  try {
    const MpvSetUp setUp = SetUpMpvOptions(mpv_, log_.sink());
    deinterlace_.set_automatic(setUp.automaticDeinterlacing);
    mpv_.Initialize();
    frameRateHold_.Attach(mpv_.handle());
    log_.Start(mpv_);
    outputReport_.Attach(mpv_.handle());
  } catch (const PlayerError& error) {
    setUpError_ = error.what();
    mpv_.Reset();
    return;
  }
  for (const ObservedProperty& property : ObservedProperties())
    mpv_.Observe(property.name, property.format);
  // The one value that matters before mpv's first report: the volume
  // command steps from it.
  facts_.volume = mpv_.GetDouble("volume");
  mpv_.SetWakeup(&CWMPPlayer4::WakeUp, this);
}

void CWMPPlayer4::WakeUp(void* self) {
  // On one of mpv's threads: no mpv call here, only a hand-over.
  QMetaObject::invokeMethod(static_cast<CWMPPlayer4*>(self), &CWMPPlayer4::OnMpvEvents,
                            Qt::QueuedConnection);
}

void CWMPPlayer4::OnMpvEvents() {
  if (!mpv_.valid()) return;
  for (;;) {
    mpv_event* event = mpv_wait_event(mpv_.handle(), 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    log_.OnEvent(mpv_, *event);
    deinterlace_.OnEvent(mpv_, *event);
    if (frameRateHold_.OnEvent(*event, [this](double fps, std::function<void()> play) {
          RaiseFrameRate(fps, std::move(play));
        }))
      continue;
    HandleEvent(*event);
  }
  // This returns to Qt's loop: a failure in here ends the event, nothing
  // more.
  try {
    UpdatePlayState();
  } catch (const std::exception& error) {
    LogFailure("mpv events", error.what());
  }
}

void CWMPPlayer4::LogFailure(const char* where, const char* what) {
  log_.Write(std::string("Player event failed in ") + where + ": " + what);
}

void CWMPPlayer4::HandleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(event.data);
      OnStartFile(facts_, start->playlist_entry_id);
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      if (std::string line = outputReport_.TakeLine(mpv_.handle()); !line.empty())
        outputLog_->Line(line.c_str());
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
}

void CWMPPlayer4::UpdatePlayState() {
  // A forward scan ends where the media ends; any scan ends with the media.
  if (facts_.scan == ScanMode::kForward && facts_.eofReached) facts_.scan = ScanMode::kNone;
  if (facts_.scan == ScanMode::kNone) scan_.End();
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
  mpv_.SetFlag("pause", pause);
  facts_.paused = pause;
}

void CWMPPlayer4::BindWindow() {
  long long window = static_cast<long long>(winId());
  if (window == boundWindow_) return;
  mpv_.SetInt("wid", window);
  boundWindow_ = window;
  windowHandle()->installEventFilter(this);  // see EndMpv
}

void CWMPPlayer4::put_URL(const std::string& url) {
  if (!mpv_.valid()) throw PlayerError(setUpError_);
  if (url.empty()) {
    close();
    return;
  }
  scan_.End();
  awaitedUrl_.clear();
  frameRateHold_.ReleaseAll();  // mpv opens the next title only once the last is let go
  SetPause(false);              // autoStart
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
  BindWindow();
  log_.OnLoadRequested();
  OnLoadRequested(facts_, mpv_.CommandForInt({"loadfile", url.c_str(), "replace"},
                                             "playlist_entry_id", PlayFacts::kAnyEntry));
}

void CWMPPlayer4::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt maps the window after this event: the title goes once it has.
  if (AwaitingWindow())
    QMetaObject::invokeMethod(this, &CWMPPlayer4::LoadAwaitedTitle, Qt::QueuedConnection);
}

void CWMPPlayer4::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Qt keeps a window of no size unmapped and maps it as it grows.
  if (AwaitingWindow())
    QMetaObject::invokeMethod(this, &CWMPPlayer4::LoadAwaitedTitle, Qt::QueuedConnection);
}

void CWMPPlayer4::LoadAwaitedTitle() {
  if (!AwaitingWindow() || !mpv_.valid() || !NativeWindowMapped(*this)) return;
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
  if (!mpv_.valid()) return;
  scan_.End();
  frameRateHold_.ReleaseAll();
  mpv_.Command({"stop"});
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

void CWMPPlayer4::SeekTo(double seconds) { mpv_.SetDouble("time-pos", seconds); }

void CWMPPlayer4::Play() {
  if (!HasMedia()) return;
  facts_.scan = ScanMode::kNone;
  scan_.End();
  if (IsLoaded() && facts_.eofReached) SeekTo(0);
  SetPause(false);
  facts_.stopped = false;
  UpdatePlayState();
}

void CWMPPlayer4::Stop() {
  if (!HasMedia()) return;
  facts_.scan = ScanMode::kNone;
  scan_.End();
  SetPause(true);
  if (IsLoaded()) SeekTo(0);
  facts_.stopped = true;
  UpdatePlayState();
}

void CWMPPlayer4::Pause() {
  if (!HasMedia()) return;
  facts_.scan = ScanMode::kNone;
  scan_.End();
  SetPause(true);
  UpdatePlayState();
}

void CWMPPlayer4::FastForward() {
  if (!IsLoaded() || facts_.eofReached) return;
  scan_.StartForward();
  facts_.paused = false;  // a forward scan plays
  facts_.scan = ScanMode::kForward;
  facts_.stopped = false;
  UpdatePlayState();
}

void CWMPPlayer4::FastReverse() {
  if (!IsLoaded()) return;
  scan_.StartBackward(Position());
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
  if (facts_.scan == ScanMode::kReverse) scan_.MovedTo(seconds);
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
  mpv_.SetDouble("volume", volume);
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
