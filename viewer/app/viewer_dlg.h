// CViewerDlg: the viewer's one window. A frameless dialog over the whole
// primary screen, black, with the player below a 45-pixel strip that carries
// the on-screen display. The decisions live in ViewerCore; this class is the
// view they drive (it shows their frames) and the place where timers, keys
// and the menu arrive.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "viewer/app/show_gate.h"
#include "viewer/core/dialog_view.h"
#include "viewer/core/osd_layout.h"
#include "viewer/core/viewer_core.h"

class QLabel;
class QProgressBar;
class QPushButton;
class CAboutDlg;

class CViewerDlg : public QDialog, public cv::DialogView {
  Q_OBJECT

 public:
  // The player control: its interface and the widget that shows it (for
  // CWMPPlayer4 both are the same object), created as a child of `parent`.
  struct PlayerBinding {
    cv::Player* player = nullptr;
    QWidget* widget = nullptr;
  };
  using PlayerFactory = std::function<PlayerBinding(QWidget* parent)>;

  CViewerDlg(const PlayerFactory& makePlayer, cv::WindowSystem& windows,
             cv::ViewerCommandBlock& block, cv::LogSink& log = cv::DefaultLogSink(),
             QWidget* parent = nullptr);
  ~CViewerDlg() override;

  // Initialises the dialog and runs it until one of its ways out.
  int DoModal();
  // The initialisation alone (tests drive the rest themselves).
  void OnInitDialog();
  // How the window comes up (shown at once unless told); set before DoModal.
  void SetShowGate(std::unique_ptr<cv::ShowGate> gate) { showGate_ = std::move(gate); }

  // The dialog's controls, in the order of the dialog template.
  struct Controls {
    QWidget* player = nullptr;
    QLabel* title = nullptr;
    QLabel* position = nullptr;
    QLabel* duration = nullptr;
    QProgressBar* playProgress = nullptr;
    QLabel* prevLabel = nullptr;
    QLabel* nextLabel = nullptr;
    QProgressBar* downloadProgress = nullptr;
    QPushButton* ok = nullptr;
  };

  cv::ViewerCore& core() { return *core_; }
  const Controls& controls() const { return controls_; }
  // The command poll out of turn, when a post has woken the viewer
  // (viewer/app/command_wake.h); only while the 250 ms poll runs.
  void PollCommandsNow();
  // A termination signal has arrived (see TerminationSignals).
  void OnTerminationSignal(int signalNumber);
  // The About box, run modally; the context menu offers it.
  void ShowAboutBox();

  // cv::DialogView
  void AppendAboutMenuEntry(const std::string& text) override;
  void SetWindowIcon() override;
  void ShowOnTop(int x, int y, int width, int height) override;
  void ShowFrame(const cv::OsdFrame& frame) override;
  void StartTimer(cv::ViewerTimer timer, int milliseconds) override;
  void StopTimer(cv::ViewerTimer timer) override;
  void EndDialog() override;

  // Every way out ends here: the taskbar comes back as the dialog goes.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void CreateControls(const PlayerFactory& makePlayer);
  QTimer& Timer(cv::ViewerTimer timer);

  cv::Player* player_ = nullptr;
  Controls controls_;
  QIcon icon_;
  std::unique_ptr<cv::ShowGate> showGate_ = std::make_unique<cv::ShowAtOnce>();
  QTimer superviseTimer_;
  QTimer commandPollTimer_;
  cv::OsdLayout layout_ = cv::LayOutOsd(0, 0);

  QString aboutMenuText_;
  QPointer<CAboutDlg> aboutBox_;
  bool ended_ = false;
  std::unique_ptr<cv::ViewerCore> core_;
};
