// What the stand-ins for the desktop's services share: a record file that
// takes every call as one line, and the start on the session bus (the
// object registered, then its name owned; the record file appears only
// then, so a test that sees the file may call the service).
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QString>
#include <cstdio>

class StandInRecord {
 public:
  explicit StandInRecord(const QString& path) : file_(path) {}
  bool Open() { return file_.open(QIODevice::WriteOnly | QIODevice::Append); }
  void Line(const QString& line) {
    file_.write((line + "\n").toUtf8());
    file_.flush();
  }

 private:
  QFile file_;
};

// Runs the stand-in `Service`, constructed over its record, as `name` with
// its object at `path`: `program RECORD_FILE`.
template <typename Service>
int RunStandIn(int argc, char** argv, const char* name, const char* path) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
    return 2;
  }
  const QString record = QString::fromLocal8Bit(argv[1]);
  StandInRecord file(record + ".part");
  Service service(file);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!file.Open() || !bus.isConnected() ||
      !bus.registerObject(QLatin1String(path), &service, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QLatin1String(name))) {
    std::fprintf(stderr, "stand-in: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  QFile::rename(record + ".part", record);
  return app.exec();
}
