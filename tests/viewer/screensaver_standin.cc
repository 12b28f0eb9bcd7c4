// A stand-in for the desktop's screen saver service: owns
// org.freedesktop.ScreenSaver on the session bus it is started on and
// writes every call into the file named by its argument, one line each:
// "Inhibit <cookie> <application> <reason>" and "UnInhibit <cookie>". The
// file appears once the service is on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <cstdio>

class ScreenSaverStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  explicit ScreenSaverStandIn(const QString& path) : file_(path) {}
  bool Open() { return file_.open(QIODevice::WriteOnly | QIODevice::Append); }

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    Record(QString("Inhibit %1 %2 %3").arg(++lastCookie_).arg(application, reason));
    return lastCookie_;
  }
  void UnInhibit(uint cookie) { Record(QString("UnInhibit %1").arg(cookie)); }

 private:
  void Record(const QString& line) {
    file_.write((line + "\n").toUtf8());
    file_.flush();
  }
  QFile file_;
  uint lastCookie_ = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
    return 2;
  }
  const QString record = QString::fromLocal8Bit(argv[1]);
  ScreenSaverStandIn service(record + ".part");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!service.Open() || !bus.isConnected() ||
      !bus.registerObject("/org/freedesktop/ScreenSaver", &service,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService("org.freedesktop.ScreenSaver")) {
    std::fprintf(stderr, "stand-in: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  QFile::rename(record + ".part", record);
  return app.exec();
}

#include "screensaver_standin.moc"
