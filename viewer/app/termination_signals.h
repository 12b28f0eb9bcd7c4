// SIGTERM, SIGINT and SIGHUP, turned into a Qt signal on the UI thread.
// The handler only writes the signal's number into a pipe; the work happens
// when the event loop reads it.
#pragma once

#include <QObject>

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; at most one instance per process.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 signals:
  void received(int signalNumber);

 private:
  void ReadPipe();

  int readFd_ = -1;
};
