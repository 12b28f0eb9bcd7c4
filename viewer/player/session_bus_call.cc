/*
 * Makes blocking calls on the session bus, each waiting at most kSessionBusCallTimeoutMs, and for
 * CallForHold turns a missing bus or an error reply into a sentence.
 */
#include "viewer/player/session_bus_call.h"

#include <QDBusConnection>
#include <optional>

#include "viewer/player/session_bus.h"

namespace cv {

std::variant<QDBusMessage, std::string> CallForHold(const QDBusMessage& call,
                                                    const std::string& name,
                                                    const std::string& service) {
  // Asked first because sessionBus() connects on its first use.
  if (std::optional<std::string> missing = SessionBusMissing()) return *missing;
  const QDBusMessage reply =
      QDBusConnection::sessionBus().call(call, QDBus::Block, kSessionBusCallTimeoutMs);
  // A timeout also arrives as an ErrorMessage, made by Qt itself, so it ends up in the "refused"
  // text below.
  if (reply.type() != QDBusMessage::ErrorMessage) return reply;
  const QString error = reply.errorName();
  const std::string why = reply.errorMessage().toStdString();
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
    return "no " + service + " service on the session bus (" + why + ")";
  return name + " refused (" + error.toStdString() + ": " + why + ")";
}

void CallWithinTimeout(const QDBusMessage& call) {
  QDBusConnection::sessionBus().call(call, QDBus::Block, kSessionBusCallTimeoutMs);
}

}  // namespace cv
