// The Qt dialog on Qt's offscreen platform, with the fake player and fake
// windows: geometry of every control, fonts and colours, the texts, and
// every way out with what it puts back.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "channel/command_block.h"
#include "platform/testing/mem_env.h"
#include "viewer/app/about_dlg.h"
#include "viewer/app/termination_signals.h"
#include "viewer/app/viewer_dlg.h"
#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

using Lines = std::vector<std::string>;

// Creates the one QApplication on first use and never deletes it, so every test shares it. The
// argument variables are static because QApplication keeps referring to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "viewer_dialog_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The 0 means a platform already set in the environment wins over offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Builds a dialog over a fake player and a fake desktop holding a visible dock panel and a host
// window. The dialog is the last member, so it is destroyed first, while the player, windows,
// block and log it was built over still exist.
struct DialogHarness {
  explicit DialogHarness(ScreenSize screen = {1920, 1080}) {
    App();
    std::memset(&block, 0, sizeof block);
    std::snprintf(block.szTitle, sizeof block.szTitle, "Film");
    std::snprintf(block.szUrl, sizeof block.szUrl, "file:///film.mkv");
    block.dwStatusBits = 3;
    windows.SetScreenSize(screen);
    panel = windows.AddWindow({"tint2", "", true, FakeWindowType::kDock, false, {}});
    WINDOWPLACEMENT saved;
    saved.showCmd = SW_SHOWNORMAL;
    // An 800 by 600 rectangle; WaysOut checks that this exact placement comes back when the host
    // is restored.
    saved.rcNormalPosition = {100, 50, 900, 650};
    host = windows.AddWindow(
        {"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false, saved});
    const auto bind = [this](QWidget* parent) {
      return CViewerDlg::PlayerBinding{&player, new QWidget(parent)};
    };
    dialog = std::make_unique<CViewerDlg>(bind, windows, block, log);
  }
  const CViewerDlg::Controls& Controls() { return dialog->controls(); }
  // Drives the supervise timer by hand, moving the host's heartbeat on each time, so the tests
  // step through playback without waiting for real time.
  void Tick() {
    ++block.nHostHeartbeat;
    dialog->core().OnTimer(ViewerTimer::kSupervise);
  }
  // Playback running steadily: active, and the display down.
  void PlaySteadily() {
    player.playState = kPlayStatePlaying;
    for (int tick = 0; tick < 9; ++tick) Tick();
  }
  WinRect HostRect() { return windows.Window(host)->placement.rcNormalPosition; }
  bool PanelVisible() { return windows.Window(panel)->visible; }

  FakePlayer player;
  FakeWindowSystem windows;
  ViewerCommandBlock block;
  RecordingLog log;  // the dialog's lines, kept out of the log file
  WindowHandle panel, host;
  std::unique_ptr<CViewerDlg> dialog;
};

// Expected widths follow from the screen's width W: the title gets W - 340, the progress bar W -
// 100, and the duration starts at W - 210. At 1920 that gives 1580, 1820 and 1710. At 300 the
// title would come to -40 and is expected as 0. The player loses 45 rows while the strip is up and
// fills the screen when it is down.
TEST(ViewerDialog, LayoutFollowsTheScreen) {
  struct Case {
    ScreenSize screen;
    QRect title, position, duration, progress, prev, next, playerUp, playerDown;
  } cases[] = {
      {{1920, 1080},
       {170, 0, 1580, 25},
       {20, 4, 130, 22},
       {1710, 4, 130, 22},
       {20, 25, 1820, 10},
       {1875, 2, 45, 16},
       {1875, 20, 45, 16},
       {0, 45, 1920, 1035},
       {0, 0, 1920, 1080}},
      {{1280, 720},
       {170, 0, 940, 25},
       {20, 4, 130, 22},
       {1070, 4, 130, 22},
       {20, 25, 1180, 10},
       {1235, 2, 45, 16},
       {1235, 20, 45, 16},
       {0, 45, 1280, 675},
       {0, 0, 1280, 720}},
      // Narrower than the title box's margins: no negative sizes.
      {{300, 200},
       {170, 0, 0, 25},
       {20, 4, 130, 22},
       {90, 4, 130, 22},
       {20, 25, 200, 10},
       {255, 2, 45, 16},
       {255, 20, 45, 16},
       {0, 45, 300, 155},
       {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    DialogHarness h(c.screen);
    h.dialog->OnInitDialog();
    const CViewerDlg::Controls& controls = h.Controls();
    EXPECT_EQ(h.dialog->pos(), QPoint(0, 0));
    EXPECT_EQ(controls.title->geometry(), c.title);
    EXPECT_EQ(controls.position->geometry(), c.position);
    EXPECT_EQ(controls.duration->geometry(), c.duration);
    EXPECT_EQ(controls.playProgress->geometry(), c.progress);
    EXPECT_EQ(controls.prevLabel->geometry(), c.prev);
    EXPECT_EQ(controls.nextLabel->geometry(), c.next);
    EXPECT_EQ(controls.player->geometry(), c.playerUp);
    // isVisibleTo asks whether the control would show if the dialog did, so it tests the control's
    // own hidden state.
    EXPECT_FALSE(controls.downloadProgress->isVisibleTo(h.dialog.get()));
    EXPECT_FALSE(controls.ok->isVisibleTo(h.dialog.get()));
    h.PlaySteadily();
    EXPECT_EQ(controls.player->geometry(), c.playerDown);
    EXPECT_FALSE(controls.title->isVisibleTo(h.dialog.get()));
    // After steady playback has taken the strip down, this key must bring it back and push the
    // player below it again.
    h.dialog->core().HandleHostCommand(24, 0);  // INFO_KEY
    EXPECT_EQ(controls.player->geometry(), c.playerUp);
  }
}

TEST(ViewerDialog, WindowIsFramelessFullScreenAndBlack) {
  DialogHarness h;
  h.dialog->OnInitDialog();
  EXPECT_TRUE(h.dialog->isVisible());
  EXPECT_TRUE(h.dialog->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(h.dialog->windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(h.dialog->palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_TRUE(h.dialog->autoFillBackground());
  EXPECT_FALSE(h.dialog->windowIcon().isNull());
}

TEST(ViewerDialog, FontsAndColoursOfTheStrip) {
  DialogHarness h;
  h.dialog->OnInitDialog();
  const CViewerDlg::Controls& controls = h.Controls();
  struct Case {
    const char* name;
    QLabel* label;
    int weight, pixelSize;  // pixelSize 0: the default size
  } cases[] = {{"title", controls.title, 700, 0},
               {"position", controls.position, 400, 20},
               {"duration", controls.duration, 400, 20},
               {"prev", controls.prevLabel, 700, 12},
               {"next", controls.nextLabel, 700, 12}};
  for (const Case& c : cases) {
    const QFont font = c.label->font();
    EXPECT_EQ(font.family(), "Verdana") << c.name;
    EXPECT_EQ(font.weight(), c.weight) << c.name;
    // The title's 0 skips the size check, since its default size depends on the platform.
    if (c.pixelSize > 0) {
      EXPECT_EQ(font.pixelSize(), c.pixelSize) << c.name;
    }
    EXPECT_EQ(c.label->palette().color(QPalette::WindowText), QColor(0, 255, 0)) << c.name;
    EXPECT_FALSE(c.label->autoFillBackground()) << c.name;
    EXPECT_EQ(c.label->textFormat(), Qt::PlainText);
  }
  EXPECT_EQ(controls.prevLabel->text(), "PREV");
  EXPECT_EQ(controls.nextLabel->text(), "NEXT");
  QProgressBar* bar = controls.playProgress;
  EXPECT_TRUE(bar->styleSheet().contains("rgb(0, 0, 60)"));
  // The range and value the bar has before any duration is known.
  EXPECT_EQ(bar->maximum(), 300);
  EXPECT_EQ(bar->value(), 0);
}

TEST(ViewerDialog, TitleLineTimesAndProgress) {
  DialogHarness h;
  h.dialog->OnInitDialog();
  h.player.status = "Playing";
  h.player.volume = 55;
  h.player.duration = 754.6;
  h.player.durationString = "12:34";
  h.player.position = 61.9;
  h.player.positionString = "01:01";
  const CViewerDlg::Controls& controls = h.Controls();

  // One tick updates the title, but the times stay empty until playback has run steadily.
  h.Tick();
  EXPECT_EQ(controls.title->text(), "Film - Playing");
  EXPECT_EQ(controls.position->text(), "") << "times wait for active playback";
  h.PlaySteadily();
  h.dialog->core().HandleHostCommand(13, 0);  // VOL_UP_KEY refreshes at once
  // The volume key raises 55 to 60, and the new volume joins the title line.
  EXPECT_EQ(controls.title->text(), "Film - Playing -60-");
  EXPECT_EQ(controls.position->text(), "01:01");
  EXPECT_EQ(controls.duration->text(), "12:34");
  // Fractions are dropped, not rounded: 754.6 gives 754 and 61.9 gives 61.
  EXPECT_EQ(controls.playProgress->maximum(), 754);
  EXPECT_EQ(controls.playProgress->value(), 61);

  // Shown as plain text; an empty range shows an empty bar.
  std::snprintf(h.block.szTitle, sizeof h.block.szTitle, "<b>%s</b>", "");
  h.player.duration = 0;
  h.PlaySteadily();
  // The markup must appear literally, and the volume shown after the key has gone from the line by
  // now.
  EXPECT_EQ(controls.title->text(), "<b></b> - Playing");
  EXPECT_EQ(controls.playProgress->value(), 0);

  // A title in any script, as the block holds it (UTF-8), shows as itself.
  std::snprintf(h.block.szTitle, sizeof h.block.szTitle, "%s",
                "Film \xF0\x9F\x8E\xAC \xE6\x9D\xB1\xE4\xBA\xAC");
  h.PlaySteadily();
  EXPECT_EQ(controls.title->text(),
            QString::fromStdU16String(u"Film \U0001F3AC \u6771\u4EAC - Playing"));
}

// Each way out: how the dialog ends and what it puts back.
TEST(ViewerDialog, WaysOut) {
  struct Case {
    const char* name;
    // Runs inside the dialog's modal loop, called from the single-shot timer below.
    std::function<void(DialogHarness&)> leave;
    int result;
    bool hostRestored;
  } cases[] = {
      {"STOP_KEY", [](DialogHarness& h) { PostCommand(h.block, 89, 0); }, QDialog::Accepted, true},
      {"close request", [](DialogHarness& h) { h.dialog->close(); }, QDialog::Rejected, false},
      {"Escape",
       [](DialogHarness& h) {
         // The key event is delivered straight to the dialog, so the test does not depend on which
         // window has focus.
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(h.dialog.get(), &key);
       },
       QDialog::Rejected, false},
      {"Enter",
       [](DialogHarness& h) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QApplication::sendEvent(h.dialog.get(), &key);
       },
       QDialog::Accepted, false},
      {"SIGTERM", [](DialogHarness&) { raise(SIGTERM); }, QDialog::Accepted, true},
      {"SIGINT", [](DialogHarness&) { raise(SIGINT); }, QDialog::Accepted, true},
      {"SIGHUP", [](DialogHarness&) { raise(SIGHUP); }, QDialog::Accepted, true},
  };
  for (const Case& c : cases) {
    DialogHarness h;
    // Must exist before a case raises its signal: by default SIGTERM, SIGINT and SIGHUP would each
    // end the whole test program. A fresh one is made for each case and goes before the dialog it
    // is connected to.
    TerminationSignals signals_;
    QObject::connect(&signals_, &TerminationSignals::received, h.dialog.get(),
                     &CViewerDlg::OnTerminationSignal);
    // Queued before DoModal, which blocks, so that it fires once the dialog's loop is running. It
    // first checks that the panel is hidden and the host moved away, since otherwise the later
    // checks of what is put back would prove nothing.
    QTimer::singleShot(50, h.dialog.get(), [&] {
      EXPECT_FALSE(h.PanelVisible()) << c.name;
      // The host keeps its 800 by 600 size but is moved to 1919, 980: 1919 + 800 = 2719 and 980 +
      // 600 = 1580. On the 1920 by 1080 screen just its leftmost column of pixels stays in view.
      EXPECT_EQ(h.HostRect(), (WinRect{1919, 980, 2719, 1580})) << c.name;
      c.leave(h);
    });
    // Turns a way out that never ends the dialog into a failure after five seconds. The result -1
    // matches neither Accepted nor Rejected, so the result check fails as well.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, h.dialog.get(), [&] {
      ADD_FAILURE() << c.name << " hung";
      h.dialog->done(-1);
    });
    guard.start(5000);
    EXPECT_EQ(h.dialog->DoModal(), c.result) << c.name;
    EXPECT_FALSE(h.dialog->isVisible()) << c.name;
    // The panel comes back whichever way the dialog ends, unlike the host window.
    EXPECT_TRUE(h.PanelVisible()) << c.name;
    // STOP_KEY and the three signals put the host back at its saved place; close, Escape and Enter
    // leave it in the corner.
    const WinRect expected =
        c.hostRestored ? WinRect{100, 50, 900, 650} : WinRect{1919, 980, 2719, 1580};
    EXPECT_EQ(h.HostRect(), expected) << c.name;
    // The player's last action follows the same split: it is closed where the host is restored,
    // and otherwise the last thing asked of it is still to play.
    EXPECT_EQ(h.player.Actions().back(), c.hostRestored ? "close" : "controls.play") << c.name;
  }
}

TEST(ViewerDialog, AboutBoxIsOfferedAndLaidOut) {
  DialogHarness h;
  h.dialog->OnInitDialog();
  // This box is inspected without being shown; the one opened through ShowAboutBox further down is
  // separate.
  CAboutDlg about(QIcon(), h.dialog.get());
  EXPECT_EQ(about.windowTitle(), "About CinevoViewer");
  EXPECT_EQ(about.size(), QSize(352, 89));
  auto buttons = about.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), "OK");
  EXPECT_TRUE(buttons[0]->isDefault());
  bool found = false;
  // Looks through every label, so the check does not depend on the order or number of labels in
  // the box.
  for (QLabel* label : about.findChildren<QLabel*>())
    found |= label->text() == "CinevoViewer Version 1.0";
  EXPECT_TRUE(found);
  // An About box still open when the viewer ends is closed with it.
  QTimer::singleShot(20, h.dialog.get(), [&] { h.dialog->core().EndPlayback(); });
  // The timer set just above has to fire while this call is running. If the open box kept the
  // viewer from ending, the call would not return or the dialog would still be visible afterwards.
  h.dialog->ShowAboutBox();
  EXPECT_FALSE(h.dialog->isVisible());
}

}  // namespace
}  // namespace cv
