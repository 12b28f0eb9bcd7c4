// A stand-in for GNOME's session manager: owns org.gnome.SessionManager on
// the session bus it is started on and writes every inhibit call into the
// file named by its argument, one line each: "Inhibit <cookie> <app_id>
// <toplevel_xid in hex> <flags> <reason>" and "Uninhibit <cookie>". Other
// calls (a compositor's Setenv) are refused as unknown. The file appears
// once the service is on the bus.
#include <QObject>

#include "tests/viewer/testing/standin_service.h"

class GnomeSessionStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

 public:
  explicit GnomeSessionStandIn(StandInRecord& record) : record_(record) {}

 public slots:
  uint Inhibit(const QString& appId, uint toplevelXid, const QString& reason, uint flags) {
    record_.Line(QString("Inhibit %1 %2 %3 %4 %5")
                     .arg(++lastCookie_)
                     .arg(appId)
                     .arg(toplevelXid, 0, 16)
                     .arg(flags)
                     .arg(reason));
    return lastCookie_;
  }
  void Uninhibit(uint cookie) { record_.Line(QString("Uninhibit %1").arg(cookie)); }

 private:
  StandInRecord& record_;
  uint lastCookie_ = 0;
};

int main(int argc, char** argv) {
  return RunStandIn<GnomeSessionStandIn>(argc, argv, "org.gnome.SessionManager",
                                         "/org/gnome/SessionManager");
}

#include "gnome_session_standin.moc"
