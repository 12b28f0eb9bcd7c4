// What the tests of CWMPPlayer4 share: the clips that ffmpeg makes once for
// the run, waiting with Qt's events handled, and the program's main (Qt and
// mpv set up as the viewer sets them up). The tests run inside a private X
// session (run_in_xsession.sh).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <clocale>
#include <functional>
#include <string>

#include "viewer/player/testing/qt_event_wait.h"

namespace cv {

inline QTemporaryDir* gClipDir = nullptr;

inline std::string ClipPath(const char* name) { return gClipDir->filePath(name).toStdString(); }

// ffmpeg writes a test picture with a tone; one keyframe a second.
inline bool MakeClip(const char* name, int seconds) {
  const QString length = QString::number(seconds);
  return QProcess::execute("ffmpeg",
                           {"-nostdin",  "-loglevel",
                            "error",     "-y",
                            "-f",        "lavfi",
                            "-i",        "testsrc=duration=" + length + ":size=320x240:rate=25",
                            "-f",        "lavfi",
                            "-i",        "sine=frequency=440:duration=" + length,
                            "-c:v",      "libx264",
                            "-preset",   "ultrafast",
                            "-g",        "25",
                            "-c:a",      "aac",
                            "-shortest", QString::fromStdString(ClipPath(name))}) == 0;
}

// ten.mkv and two.mkv (seconds), and notes.mkv, a text file by its name.
class ClipEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gClipDir = new QTemporaryDir();
    ASSERT_TRUE(gClipDir->isValid());
    ASSERT_TRUE(MakeClip("ten.mkv", 10));
    ASSERT_TRUE(MakeClip("two.mkv", 2));
    QFile text(gClipDir->filePath("notes.mkv"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not the frames you are looking for\n");
  }
  void TearDown() override { delete gClipDir; }
};

// Colours on the screen where the widget is, mpv's own child window included.
inline int ColoursShown(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(QPoint(0, 0));
  const QImage shot =
      widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
  return colours.size();
}

// `more`: an environment of the test program's own, set up after the clips.
inline int RunPlayerTests(int argc, char** argv, ::testing::Environment* more = nullptr) {
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ClipEnvironment);
  if (more) ::testing::AddGlobalTestEnvironment(more);
  return RUN_ALL_TESTS();
}

}  // namespace cv
