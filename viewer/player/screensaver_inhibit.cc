/*
 * Keeps the screen on in two independent ways, both driven by Hold. The bus side sends an
 * asynchronous inhibit and keeps the cookie that its reply brings; the X11 side suspends the saver
 * on a private connection. Each side is probed when first needed and the result is kept, so a
 * missing one is logged once. At most one inhibit is under way or held at a time: pending_ stands
 * for the first, cookie_ for the second.
 */
#include "viewer/player/screensaver_inhibit.h"

#include <sys/stat.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <cstdlib>
#include <string>

#include "viewer/core/player.h"

namespace cv {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kCallTimeoutMs = 2000;

QDBusMessage ScreenSaverCall(const char* method) {
  return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

// Without an address libdbus would fall back to "autolaunch:", which may
// start a bus of its own for this one process (dbus-launch); a bus that no
// desktop listens on helps nobody.
bool SessionBusAddressKnown() {
  // A variable that is set but empty counts as no address.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info = {};
  // libdbus looks for the user's bus at this path before it would autolaunch one. A plain file
  // there does not count, only a socket.
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
         S_ISSOCK(info.st_mode);
}

}  // namespace

// A state that is not listed, an unknown number included, lets the screen go off.
bool KeepsScreenOn(int playState) {
  switch (playState) {
    case kPlayStatePlaying:
    case kPlayStateScanForward:
    case kPlayStateScanReverse:
    case kPlayStateBuffering:
    case kPlayStateWaiting:
    case kPlayStateTransitioning:
    case kPlayStateReconnecting:
      return true;
    default:
      return false;
  }
}

ScreenSaverInhibit::ScreenSaverInhibit(LogSink& log) : log_(log) {}

ScreenSaverInhibit::~ScreenSaverInhibit() {
  wanted_ = false;
  // The last release is sent and answered before the process may end.
  if (pending_) {
    pending_->waitForFinished();
    OnInhibitReply(*pending_);
  }
  if (cookie_) SendUnInhibit(/*wait=*/true);
  if (x11_) {
    // Does nothing unless suspended; otherwise the resume is flushed before the connection closes.
    SuspendX11(false);
    xcb_disconnect(x11_);
  }
}

void ScreenSaverInhibit::Hold(bool on) {
  wanted_ = on;
  // The bus and the display are looked at when there is something to hold.
  if (on) {
    // Going from playing to buffering calls Hold(true) again; a cookie or a call under way then
    // keeps a second inhibit from being sent.
    if (BusUsable() && !serviceMissing_ && !cookie_ && !pending_) SendInhibit();
    if (X11Usable()) SuspendX11(true);
  } else {
    // While the inhibit is still unanswered there is no cookie to give back. The reply handler
    // finds wanted_ false and releases then; a Hold(true) that comes before the reply keeps the
    // inhibit instead.
    if (cookie_) SendUnInhibit(/*wait=*/false);
    if (x11_) SuspendX11(false);
  }
}

bool ScreenSaverInhibit::BusUsable() {
  if (busUsable_) return *busUsable_;
  if (!SessionBusAddressKnown()) {
    busUsable_ = false;
    Write("Screen saver: no session bus; the desktop's screen saver is not held off");
    return false;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  busUsable_ = bus.isConnected();
  if (!*busUsable_) {
    Write("Screen saver: no session bus (" + bus.lastError().message().toStdString() +
          "); the desktop's screen saver is not held off");
  }
  return *busUsable_;
}

void ScreenSaverInhibit::SendInhibit() {
  QDBusMessage call = ScreenSaverCall("Inhibit");
  call << QStringLiteral("CinevoViewer") << QStringLiteral("Playing a video");
  pending_ = QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
  // Child and context are both replies_, so the watcher and its connection go when that member
  // does.
  auto* watcher = new QDBusPendingCallWatcher(*pending_, &replies_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_,
                   [this](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     if (pending_) OnInhibitReply(*pending_);
                     // Playback may have paused or ended while the call was under way.
                     if (!wanted_ && cookie_) SendUnInhibit(/*wait=*/false);
                   });
}

void ScreenSaverInhibit::OnInhibitReply(const QDBusPendingCall& call) {
  pending_.reset();
  QDBusPendingReply<uint> reply(call);
  if (reply.isError()) {
    // Hold checks this flag before sending, so one error reply ends the attempts on the bus for
    // the life of this object.
    serviceMissing_ = true;
    Write("Screen saver: no " + std::string(kService) + " service on the session bus (" +
          reply.error().message().toStdString() + "); the desktop's screen saver is not held off");
    return;
  }
  cookie_ = reply.value();
  if (!inhibitLogged_) {
    inhibitLogged_ = true;
    Write("Screen saver: held off through " + std::string(kService) + " while playing");
  }
}

// Needs cookie_ to be set. The reply is not looked at, even when waited for.
void ScreenSaverInhibit::SendUnInhibit(bool wait) {
  QDBusMessage call = ScreenSaverCall("UnInhibit");
  call << static_cast<uint>(*cookie_);
  // Forgotten before the call goes out, so the same cookie is not released twice.
  cookie_.reset();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (wait) {
    bus.call(call, QDBus::Block, kCallTimeoutMs);
  } else {
    bus.asyncCall(call, kCallTimeoutMs);
  }
}

bool ScreenSaverInhibit::X11Usable() {
  if (x11Usable_) return *x11Usable_;
  // Stays false on each path below that does not find a fit extension.
  x11Usable_ = false;
  x11_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x11_)) {
    Write("Screen saver: no X display; the X screen saver is not suspended");
  } else {
    // This reply belongs to the connection and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(x11_, &xcb_screensaver_id);
    // Asked only when the extension is present, since xcb shuts the connection down on a request
    // to an absent one. A server that answers 1.0 is turned down; 1.1 and 2.0 pass.
    xcb_screensaver_query_version_reply_t* version =
        extension && extension->present
            ? xcb_screensaver_query_version_reply(x11_, xcb_screensaver_query_version(x11_, 1, 1),
                                                  nullptr)
            : nullptr;
    // Suspend came with version 1.1 of the extension.
    x11Usable_ =
        version && (version->server_major_version > 1 ||
                    (version->server_major_version == 1 && version->server_minor_version >= 1));
    std::free(version);
    if (!*x11Usable_)
      Write(
          "Screen saver: the X server cannot suspend its screen saver (MIT-SCREEN-SAVER 1.1 "
          "missing)");
  }
  if (!*x11Usable_) {
    // xcb_connect returns an object even when it fails, so that one is given back here too.
    xcb_disconnect(x11_);
    x11_ = nullptr;
  }
  return *x11Usable_;
}

void ScreenSaverInhibit::SuspendX11(bool on) {
  // The server counts a client's suspends and wants as many resumes, so only changes are sent.
  if (on == x11Suspended_) return;
  xcb_screensaver_suspend(x11_, on ? 1 : 0);
  // Nothing reads replies on this connection afterwards, so without the flush the request could
  // stay in xcb's buffer.
  xcb_flush(x11_);
  x11Suspended_ = on;
}

}  // namespace cv
