#include "viewer/player/dbus_screen_on_way.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <utility>

#include "viewer/player/session_bus.h"

namespace cv {

void DBusScreenOnWay::Hold(Answer answered) {
  if (std::optional<std::string> missing = SessionBusMissing()) {
    answered(*missing);
    return;
  }
  answered_ = std::move(answered);
  pending_ = QDBusConnection::sessionBus().asyncCall(calls_.inhibit(), kSessionBusCallTimeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(*pending_, &answers_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers_,
                   [this](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     // AwaitAnswer may have taken it already.
                     if (pending_) TakeAnswer();
                   });
}

void DBusScreenOnWay::AwaitAnswer() {
  if (!pending_) return;
  pending_->waitForFinished();
  TakeAnswer();
}

void DBusScreenOnWay::TakeAnswer() {
  const QDBusMessage reply = pending_->reply();
  pending_.reset();
  Answer answered = std::exchange(answered_, nullptr);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString error = reply.errorName();
    const std::string why = reply.errorMessage().toStdString();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
      answered("no " + calls_.service + " service on the session bus (" + why + ")");
    } else {
      answered(calls_.name + " refused (" + error.toStdString() + ": " + why + ")");
    }
    return;
  }
  release_ = calls_.release(reply);
  if (!release_) {
    answered(calls_.name + " answered with " + reply.signature().toStdString() +
             " instead of a hold");
    return;
  }
  answered(std::nullopt);
}

void DBusScreenOnWay::Release(bool wait) {
  if (!release_) return;
  const QDBusMessage call = *std::exchange(release_, std::nullopt);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (wait) {
    bus.call(call, QDBus::Block, kSessionBusCallTimeoutMs);
  } else {
    bus.asyncCall(call, kSessionBusCallTimeoutMs);
  }
}

}  // namespace cv
