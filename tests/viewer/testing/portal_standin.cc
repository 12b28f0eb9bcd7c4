// A stand-in for the desktop portal's Inhibit interface: owns
// org.freedesktop.portal.Desktop on the session bus it is started on, and
// writes every call into the file named by its argument, one line each:
// "Inhibit <n> <window> <flags> <reason>" (the window "-" when empty) for an
// inhibit that is answered with the request object .../request/stand_in/<n>,
// and "Close <n>" when that request is closed. The file appears once the
// service is on the bus.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include "tests/viewer/testing/standin_service.h"

namespace {
const QString kRequests = QStringLiteral("/org/freedesktop/portal/desktop/request/stand_in/");
}

// One inhibit's request object; closing it ends the inhibit.
class RequestStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

 public:
  RequestStandIn(StandInRecord& record, uint number, QObject* parent)
      : QObject(parent), record_(record), number_(number) {}

 public slots:
  void Close() {
    record_.Line(QString("Close %1").arg(number_));
    QDBusConnection::sessionBus().unregisterObject(kRequests + QString::number(number_));
    deleteLater();
  }

 private:
  StandInRecord& record_;
  uint number_;
};

class PortalStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

 public:
  explicit PortalStandIn(StandInRecord& record) : record_(record) {}

 public slots:
  QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
    const uint number = ++lastRequest_;
    record_.Line(QString("Inhibit %1 %2 %3 %4")
                     .arg(number)
                     .arg(window.isEmpty() ? QStringLiteral("-") : window)
                     .arg(flags)
                     .arg(options.value(QStringLiteral("reason")).toString()));
    const QString path = kRequests + QString::number(number);
    QDBusConnection::sessionBus().registerObject(path, new RequestStandIn(record_, number, this),
                                                 QDBusConnection::ExportAllSlots);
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
