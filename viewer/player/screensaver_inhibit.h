// Keeps the screen on while a title plays: an inhibit held through the
// desktop's org.freedesktop.ScreenSaver service on the session bus, and the
// X server's own screen saver (and its power saving) suspended through the
// MIT-SCREEN-SAVER extension on a connection of its own. Both are released
// when playback pauses, stops or ends, and when this object goes; if the
// process dies, the bus drops the inhibit and the X server the suspension
// with the connections.
//
// A missing session bus, service, display or extension is one log line
// each, never a failure. The D-Bus calls never block the UI thread while
// playing; only the last release waits (at most two seconds) so it leaves
// before the process does.
#pragma once

#include <QDBusPendingCall>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/log_sink.h"

struct xcb_connection_t;

namespace cv {

// Whether the screen is kept on in this play state: while the title runs,
// scans, buffers or opens, not while it is paused, stopped, ended or idle.
bool KeepsScreenOn(int playState);

class ScreenSaverInhibit {
 public:
  explicit ScreenSaverInhibit(LogSink& log);
  ~ScreenSaverInhibit();
  ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
  ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

  void Follow(int playState) { Hold(KeepsScreenOn(playState)); }
  void Hold(bool on);

 private:
  bool BusUsable();
  void SendInhibit();
  void OnInhibitReply(const QDBusPendingCall& call);
  void SendUnInhibit(bool wait);
  bool X11Usable();
  void SuspendX11(bool on);
  void Write(const std::string& line) const { log_.Line(line.c_str()); }

  LogSink& log_;
  bool wanted_ = false;
  // D-Bus
  std::optional<bool> busUsable_;
  bool serviceMissing_ = false;
  bool inhibitLogged_ = false;
  std::optional<QDBusPendingCall> pending_;
  std::optional<std::uint32_t> cookie_;
  // X11
  xcb_connection_t* x11_ = nullptr;
  std::optional<bool> x11Usable_;
  bool x11Suspended_ = false;
  // Receives the replies; goes first, so no reply arrives into a half
  // destroyed object.
  QObject replies_;
};

}  // namespace cv
