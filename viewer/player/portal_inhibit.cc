#include "viewer/player/portal_inhibit.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <optional>
#include <string>
#include <utility>

#include "viewer/player/desktop_inhibit.h"
#include "viewer/player/session_bus.h"
#include "viewer/player/session_bus_call.h"

namespace cv {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

class PortalHold final : public BusHold {
 public:
  std::optional<std::string> Hold(std::uint32_t toplevel) override {
    // The portal names an X11 parent window "x11:" and its id in hex.
    const QString parent =
        toplevel ? QStringLiteral("x11:") + QString::number(toplevel, 16) : QString();
    const QVariantMap options{{QStringLiteral("reason"), QStringLiteral("Playing a video")}};
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QLatin1String(kInterface), QStringLiteral("Inhibit"))
        << parent << kInhibitIdle << options;
    std::variant<QDBusMessage, std::string> reply = CallForHold(call, kInterface, kService);
    if (const std::string* whyNot = std::get_if<std::string>(&reply)) return *whyNot;
    const QDBusMessage& answered = std::get<QDBusMessage>(reply);
    if (answered.signature() != QLatin1String("o"))
      return std::string(kInterface) + " answered with " + answered.signature().toStdString() +
             " instead of a hold";
    request_ = answered.arguments().value(0).value<QDBusObjectPath>().path();
    return std::nullopt;
  }

  void Release() override {
    if (request_.isEmpty()) return;
    CallWithinTimeout(
        QDBusMessage::createMethodCall(QLatin1String(kService), std::exchange(request_, QString()),
                                       QLatin1String(kRequest), QStringLiteral("Close")));
  }

  std::chrono::milliseconds Longest() const override {
    return std::chrono::milliseconds(kSessionBusCallTimeoutMs);
  }

 private:
  QString request_;  // the request of the hold granted; empty: none
};

}  // namespace

std::unique_ptr<ScreenOnWay> PortalInhibitWay(std::shared_ptr<SessionBusThread> thread,
                                              ToplevelWindow toplevel) {
  return std::make_unique<DBusScreenOnWay>(kInterface, std::move(thread),
                                           std::make_shared<PortalHold>(), std::move(toplevel));
}

}  // namespace cv
