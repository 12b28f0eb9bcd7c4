#include "viewer/player/desktop_inhibit.h"

#include <QDBusObjectPath>
#include <QVariantMap>
#include <utility>

#include "viewer/player/dbus_screen_on_way.h"

namespace cv {

namespace {

const QString kApplication = QStringLiteral("CinevoViewer");
const QString kReason = QStringLiteral("Playing a video");
// Idle in the inhibit flags of GNOME's session manager and of the portal.
constexpr uint kInhibitIdle = 8;

QDBusMessage Call(const char* service, const QString& path, const char* interface,
                  const char* method) {
  return QDBusMessage::createMethodCall(QLatin1String(service), path, QLatin1String(interface),
                                        QLatin1String(method));
}

// The cookie of a granted hold, as both ScreenSaver and GNOME give one.
std::optional<uint> Cookie(const QDBusMessage& reply) {
  if (reply.signature() != QLatin1String("u")) return std::nullopt;
  return reply.arguments().value(0).toUInt();
}

}  // namespace

std::unique_ptr<ScreenOnWay> FreedesktopScreenSaverWay() {
  constexpr const char* kService = "org.freedesktop.ScreenSaver";
  const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
  return std::make_unique<DBusScreenOnWay>(DBusScreenOnWay::Calls{
      kService, kService,
      [path] { return Call(kService, path, kService, "Inhibit") << kApplication << kReason; },
      [path](const QDBusMessage& reply) -> std::optional<QDBusMessage> {
        const std::optional<uint> cookie = Cookie(reply);
        if (!cookie) return std::nullopt;
        return Call(kService, path, kService, "UnInhibit") << *cookie;
      }});
}

std::unique_ptr<ScreenOnWay> GnomeSessionManagerWay(ToplevelWindow toplevel) {
  constexpr const char* kService = "org.gnome.SessionManager";
  const QString path = QStringLiteral("/org/gnome/SessionManager");
  return std::make_unique<DBusScreenOnWay>(DBusScreenOnWay::Calls{
      kService, kService,
      [path, toplevel = std::move(toplevel)] {
        return Call(kService, path, kService, "Inhibit")
               << kApplication << static_cast<uint>(toplevel()) << kReason << kInhibitIdle;
      },
      [path](const QDBusMessage& reply) -> std::optional<QDBusMessage> {
        const std::optional<uint> cookie = Cookie(reply);
        if (!cookie) return std::nullopt;
        return Call(kService, path, kService, "Uninhibit") << *cookie;
      }});
}

std::unique_ptr<ScreenOnWay> PortalInhibitWay(ToplevelWindow toplevel) {
  constexpr const char* kService = "org.freedesktop.portal.Desktop";
  constexpr const char* kInterface = "org.freedesktop.portal.Inhibit";
  return std::make_unique<DBusScreenOnWay>(DBusScreenOnWay::Calls{
      kInterface, kService,
      [toplevel = std::move(toplevel)] {
        const std::uint32_t window = toplevel();
        // The portal names an X11 parent window "x11:" and its id in hex.
        const QString parent =
            window ? QStringLiteral("x11:") + QString::number(window, 16) : QString();
        return Call(kService, QStringLiteral("/org/freedesktop/portal/desktop"), kInterface,
                    "Inhibit")
               << parent << kInhibitIdle << QVariantMap{{QStringLiteral("reason"), kReason}};
      },
      [](const QDBusMessage& reply) -> std::optional<QDBusMessage> {
        if (reply.signature() != QLatin1String("o")) return std::nullopt;
        const QString request = reply.arguments().value(0).value<QDBusObjectPath>().path();
        return Call(kService, request, "org.freedesktop.portal.Request", "Close");
      }});
}

}  // namespace cv
