// A stand-in for the desktop's screen saver service: owns
// org.freedesktop.ScreenSaver on the session bus it is started on and
// writes every call into the file named by its argument, one line each:
// "Inhibit <cookie> <application> <reason>" and "UnInhibit <cookie>". The
// file appears once the service is on the bus.
#include <QObject>

#include "tests/viewer/testing/standin_service.h"

class ScreenSaverStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  explicit ScreenSaverStandIn(StandInRecord& record) : record_(record) {}

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    record_.Line(QString("Inhibit %1 %2 %3").arg(++lastCookie_).arg(application, reason));
    return lastCookie_;
  }
  void UnInhibit(uint cookie) { record_.Line(QString("UnInhibit %1").arg(cookie)); }

 private:
  StandInRecord& record_;
  uint lastCookie_ = 0;
};

int main(int argc, char** argv) {
  return RunStandIn<ScreenSaverStandIn>(argc, argv, "org.freedesktop.ScreenSaver",
                                        "/org/freedesktop/ScreenSaver");
}

#include "screensaver_standin.moc"
