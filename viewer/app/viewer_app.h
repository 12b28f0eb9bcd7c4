// CViewerApp: the viewer program. It opens the command block, runs the
// viewer dialog until one of its ways out, and ends.
#pragma once

#include <QApplication>

class CViewerApp : public QApplication {
  Q_OBJECT

 public:
  CViewerApp(int& argc, char** argv);

  // The whole run. Returns false always: the program ends when it returns.
  // Without a command block it returns at once, silently.
  bool InitInstance();

  // Black background and black text for every dialog of the program.
  static void SetDialogColours();
};
