// A stand-in for the desktop portal's Inhibit interface: owns
// org.freedesktop.portal.Desktop on the session bus it is started on, and
// writes calls into the file named by its argument, one line each. Each
// inhibit makes a request object, at the path the portal documents:
// .../request/<the caller's unique name without ':', '.' as '_'>/<the
// caller's handle_token>. The file appears once the service is on the bus.
//
// Built as portal_standin, it grants each inhibit as the portal does, with
// no Response: "Inhibit <n> <window> <flags> <reason>" (the window "-" when
// empty), and "Close <n>" when that request is closed. Built as
// portal_refusing_standin (CV_PORTAL_REFUSES), it refuses each inhibit with
// Response 2 on its request right after the reply, and records only a
// Close: a refused inhibit has nothing to close.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include "tests/viewer/testing/standin_service.h"

namespace {
const QString kRequests = QStringLiteral("/org/freedesktop/portal/desktop/request/");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
}  // namespace

// One inhibit's request object; closing it ends the inhibit.
class RequestStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

 public:
  RequestStandIn(StandInRecord& record, uint number, const QString& path, QObject* parent)
      : QObject(parent), record_(record), number_(number), path_(path) {}

 public slots:
  void Close() {
    record_.Line(QString("Close %1").arg(number_));
    QDBusConnection::sessionBus().unregisterObject(path_);
    deleteLater();
  }

 private:
  StandInRecord& record_;
  uint number_;
  QString path_;
};

class PortalStandIn : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

 public:
  explicit PortalStandIn(StandInRecord& record) : record_(record) {}

 public slots:
  QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
    const uint number = ++lastRequest_;
    const QString caller = message().service();
    QString token = options.value(QStringLiteral("handle_token")).toString();
    if (token.isEmpty()) token = QStringLiteral("stand_in%1").arg(number);
    const QString path = kRequests + caller.mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
                         QLatin1Char('/') + token;
    QDBusConnection::sessionBus().registerObject(
        path, new RequestStandIn(record_, number, path, this), QDBusConnection::ExportAllSlots);
#ifdef CV_PORTAL_REFUSES
    static_cast<void>(window);
    static_cast<void>(flags);
    // After the reply, which goes out as this returns.
    QTimer::singleShot(0, this, [caller, path] {
      QDBusConnection::sessionBus().send(
          QDBusMessage::createTargetedSignal(caller, path, kRequest, QStringLiteral("Response"))
          << 2u << QVariantMap());
    });
#else
    record_.Line(QString("Inhibit %1 %2 %3 %4")
                     .arg(number)
                     .arg(window.isEmpty() ? QStringLiteral("-") : window)
                     .arg(flags)
                     .arg(options.value(QStringLiteral("reason")).toString()));
#endif
    return QDBusObjectPath(path);
  }

 private:
  StandInRecord& record_;
  uint lastRequest_ = 0;
};

int main(int argc, char** argv) {
  return RunStandIn<PortalStandIn>(argc, argv, "org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop");
}

#include "portal_standin.moc"
