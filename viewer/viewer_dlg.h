// CViewerDlg: the viewer's one window. A frameless dialog over the whole
// primary screen, black, with the player below a 45-pixel strip that carries
// the on-screen display. The decisions live in ViewerCore; this class is the
// view they drive and the place where timers, keys and the menu arrive.
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "viewer/dialog_view.h"
#include "viewer/viewer_core.h"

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
             cv::ViewerCommandBlock& block, cv::LogSink log = cv::DefaultLogSink(),
             QWidget* parent = nullptr);
  ~CViewerDlg() override;

  // Initialises the dialog and runs it until one of its ways out.
  int DoModal();
  // The initialisation alone (tests drive the rest themselves).
  void OnInitDialog();

  cv::ViewerCore& core() { return *core_; }
  // The control of that id (IDC_..., IDOK); null for an unknown id.
  QWidget* Control(int id) const;
  QFont ControlFont(int id) const;
  // The command poll out of turn, when a post has woken the viewer
  // (viewer/command_wake.h); only while the 250 ms poll runs.
  void PollCommandsNow();
  // A termination signal has arrived (see TerminationSignals).
  void OnTerminationSignal(int signalNumber);
  // The About box, run modally; the context menu offers it.
  void ShowAboutBox();

  // cv::DialogView
  void AppendAboutMenuEntry(const std::string& text) override;
  void SetControlFont(int id, const cv::OsdFont& font) override;
  void SetWindowIcon() override;
  void ShowOnTop(int x, int y, int width, int height) override;
  void MoveControl(int id, int x, int y, int width, int height) override;
  void ShowControl(int id, int showCmd) override;
  void SetControlText(int id, const std::string& text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void SetProgressBackground(int id, std::uint32_t colour) override;
  void StartTimer(int id, int milliseconds) override;
  void StopTimer(int id) override;
  void EndDialog(int result) override;

  // Every way out ends here: the taskbar comes back as the dialog goes.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void CreateControls(const PlayerFactory& makePlayer);
  void DoDataExchange();
  QLabel* Label(int id) const;
  QProgressBar* Progress(int id) const;
  QTimer* Timer(int id);

  cv::Player* m_player = nullptr;
  QWidget* m_playerWidget = nullptr;
  QLabel* m_editTitle = nullptr;
  QLabel* m_editPosition = nullptr;
  QLabel* m_editDuration = nullptr;
  QProgressBar* m_progressPlay = nullptr;
  QLabel* m_editPrev = nullptr;
  QLabel* m_editNext = nullptr;
  QProgressBar* m_progressDownload = nullptr;
  QPushButton* m_buttonOk = nullptr;
  QFont m_fontTitle;
  QFont m_fontTime;
  QFont m_fontLabel;
  QIcon m_hIcon;
  QTimer m_timerSupervise;
  QTimer m_timerCommandPoll;

  std::map<int, QWidget*> controls_;
  QString aboutMenuText_;
  QPointer<CAboutDlg> aboutBox_;
  bool ended_ = false;
  std::unique_ptr<cv::ViewerCore> core_;
};
