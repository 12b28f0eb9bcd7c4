/*
 * Asks two desktop services to keep the screen on and gives the hold back later. Each factory
 * wraps a CookieHold in a DBusScreenOnWay and supplies the functions that build its service's
 * inhibit and release messages. Hold sends the first, checks that a cookie came back and stores
 * the finished release message. Release sends that message once, so it acts only after a granted
 * Hold.
 */
#include "viewer/player/desktop_inhibit.h"

#include <QDBusMessage>
#include <functional>
#include <string>
#include <utility>

#include "viewer/player/session_bus.h"
#include "viewer/player/session_bus_call.h"

namespace cv {

namespace {

const QString kApplication = QStringLiteral("CinevoViewer");
const QString kReason = QStringLiteral("Playing a video");

QDBusMessage Call(const char* service, const char* path, const char* method) {
  // The service name is passed twice because it is also the interface name for both services used
  // here.
  return QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                        QLatin1String(service), QLatin1String(method));
}

// A hold granted with a cookie, which the release hands back.
class CookieHold final : public BusHold {
 public:
  CookieHold(const char* service, std::function<QDBusMessage(std::uint32_t toplevel)> inhibit,
             std::function<QDBusMessage(uint cookie)> release)
      : service_(service), inhibit_(std::move(inhibit)), release_(std::move(release)) {}

  std::optional<std::string> Hold(std::uint32_t toplevel) override {
    std::variant<QDBusMessage, std::string> reply =
        CallForHold(inhibit_(toplevel), service_, service_);
    if (const std::string* whyNot = std::get_if<std::string>(&reply)) return *whyNot;
    const QDBusMessage& granted = std::get<QDBusMessage>(reply);
    // The cookie must be a single unsigned 32-bit value, D-Bus type u. Without this check a reply
    // of type s, say, could become cookie 0 in toUInt and pass for a hold.
    if (granted.signature() != QLatin1String("u"))
      return service_ + " answered with " + granted.signature().toStdString() +
             " instead of a hold";
    // Storing the whole message lets the optional itself tell whether a hold exists, so a cookie
    // of 0 still counts as one.
    releaseCall_ = release_(granted.arguments().value(0).toUInt());
    return std::nullopt;
  }

  void Release() override {
    if (!releaseCall_) return;
    // The exchange empties releaseCall_ before the call goes out, so a second Release sends
    // nothing.
    CallWithinTimeout(*std::exchange(releaseCall_, std::nullopt));
  }

  std::chrono::milliseconds Longest() const override {
    return std::chrono::milliseconds(kSessionBusCallTimeoutMs);
  }

 private:
  std::string service_;
  std::function<QDBusMessage(std::uint32_t)> inhibit_;
  std::function<QDBusMessage(uint)> release_;
  std::optional<QDBusMessage> releaseCall_;
};

}  // namespace

std::unique_ptr<ScreenOnWay> FreedesktopScreenSaverWay(std::shared_ptr<SessionBusThread> thread) {
  constexpr const char* kService = "org.freedesktop.ScreenSaver";
  constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
  return std::make_unique<DBusScreenOnWay>(
      kService, std::move(thread),
      std::make_shared<CookieHold>(
          kService,
          [](std::uint32_t) { return Call(kService, kPath, "Inhibit") << kApplication << kReason; },
          [](uint cookie) { return Call(kService, kPath, "UnInhibit") << cookie; }),
      nullptr);
}

std::unique_ptr<ScreenOnWay> GnomeSessionManagerWay(std::shared_ptr<SessionBusThread> thread,
                                                    ToplevelWindow toplevel) {
  constexpr const char* kService = "org.gnome.SessionManager";
  constexpr const char* kPath = "/org/gnome/SessionManager";
  return std::make_unique<DBusScreenOnWay>(
      kService, std::move(thread),
      std::make_shared<CookieHold>(
          kService,
          [](std::uint32_t window) {
            // The order and types of these arguments give the D-Bus signature susu.
            return Call(kService, kPath, "Inhibit")
                   << kApplication << static_cast<uint>(window) << kReason << kInhibitIdle;
          },
          [](uint cookie) { return Call(kService, kPath, "Uninhibit") << cookie; }),
      std::move(toplevel));
}

}  // namespace cv
