#include "viewer/app/viewer_dlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "viewer/app/about_dlg.h"
#include "viewer/app/viewer_icon.h"
#include "viewer/core/viewer_look.h"

using namespace cv;

namespace {

QColor Colour(std::uint32_t colour) {
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The strip's fonts: Verdana; the title bold at the default height, the
// times normal at 20 pixels, the labels bold at 12.
QFont OsdFont(QFont::Weight weight, int pixelHeight) {
  QFont font(QStringLiteral("Verdana"));
  font.setWeight(weight);
  if (pixelHeight > 0) font.setPixelSize(pixelHeight);
  return font;
}

// A read-only display text of the strip: green, nothing painted behind it.
QLabel* MakeOsdText(QWidget* parent, Qt::Alignment alignment, const QFont& font,
                    const QString& text = QString()) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setAutoFillBackground(false);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Colour(kOsdTextColour));
  label->setPalette(palette);
  return label;
}

QProgressBar* MakeProgress(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

void Place(QWidget* control, const OsdRect& rect) {
  control->setGeometry(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

// An empty range shows an empty bar (Qt would animate a busy bar), and a
// position outside the range is held at its nearest end.
void SetProgress(QProgressBar* bar, int upper, int pos) {
  bar->setRange(0, std::max(upper, 1));
  bar->setValue(std::clamp(pos, 0, std::max(upper, 0)));
}

}  // namespace

CViewerDlg::CViewerDlg(const PlayerFactory& makePlayer, WindowSystem& windows,
                       ViewerCommandBlock& block, LogSink& log, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("CinevoViewer"));
  setAttribute(Qt::WA_ShowModal);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Colour(kDialogBackgroundColour));
  setPalette(palette);
  icon_ = ViewerIcon();
  // No pointer over the picture (rather than one moved into a corner, where
  // desktops put hot corners).
  setCursor(Qt::BlankCursor);

  CreateControls(makePlayer);
  core_ = std::make_unique<ViewerCore>(*player_, windows, *this, block, log);
  player_->SetPlayStateChangeHandler([this](int state) { core_->OnPlayStateChange(state); });

  connect(&superviseTimer_, &QTimer::timeout, this,
          [this] { core_->OnTimer(ViewerTimer::kSupervise); });
  connect(&commandPollTimer_, &QTimer::timeout, this,
          [this] { core_->OnTimer(ViewerTimer::kCommandPoll); });
}

CViewerDlg::~CViewerDlg() {
  player_->SetPlayStateChangeHandler(nullptr);
  core_->DestroyWindow();
}

// The controls in the order of the dialog template, with their fonts and
// fixed texts; the download bar is never shown.
void CViewerDlg::CreateControls(const PlayerFactory& makePlayer) {
  const PlayerBinding binding = makePlayer(this);
  player_ = binding.player;
  Controls& c = controls_;
  c.player = binding.widget;
  const QFont title = OsdFont(QFont::Bold, 0);
  const QFont time = OsdFont(QFont::Normal, 20);
  const QFont label = OsdFont(QFont::Bold, 12);
  c.title = MakeOsdText(this, Qt::AlignLeft | Qt::AlignTop, title);
  c.position = MakeOsdText(this, Qt::AlignLeft | Qt::AlignTop, time);
  c.duration = MakeOsdText(this, Qt::AlignRight | Qt::AlignTop, time);
  c.playProgress = MakeProgress(this);
  SetProgress(c.playProgress, 300, 0);
  c.playProgress->setStyleSheet(
      QStringLiteral("QProgressBar { background-color: rgb(%1, %2, %3); border: none; }"
                     "QProgressBar::chunk { background-color: palette(highlight); }")
          .arg(GetRValue(kPlayProgressBackground))
          .arg(GetGValue(kPlayProgressBackground))
          .arg(GetBValue(kPlayProgressBackground)));
  c.prevLabel = MakeOsdText(this, Qt::AlignHCenter | Qt::AlignTop, label, QStringLiteral("PREV"));
  c.nextLabel = MakeOsdText(this, Qt::AlignHCenter | Qt::AlignTop, label, QStringLiteral("NEXT"));
  c.downloadProgress = MakeProgress(this);
  c.downloadProgress->hide();
  c.ok = new QPushButton(QStringLiteral("OK"), this);
  c.ok->setDefault(true);
  c.ok->setFlat(true);
  c.ok->hide();
}

int CViewerDlg::DoModal() {
  OnInitDialog();
  if (ended_) return result();
  return showGate_->RunModal(*this);
}

void CViewerDlg::OnInitDialog() { core_->InitDialog(); }

QTimer& CViewerDlg::Timer(ViewerTimer timer) {
  return timer == ViewerTimer::kSupervise ? superviseTimer_ : commandPollTimer_;
}

void CViewerDlg::PollCommandsNow() {
  if (commandPollTimer_.isActive()) core_->OnTimer(cv::ViewerTimer::kCommandPoll);
}

void CViewerDlg::OnTerminationSignal(int signalNumber) { core_->OnTerminationSignal(signalNumber); }

void CViewerDlg::ShowAboutBox() {
  CAboutDlg about(icon_, this);
  aboutBox_ = &about;
  about.exec();
}

void CViewerDlg::AppendAboutMenuEntry(const std::string& text) {
  aboutMenuText_ = QString::fromStdString(text);
}

void CViewerDlg::SetWindowIcon() { setWindowIcon(icon_); }

void CViewerDlg::ShowOnTop(int x, int y, int width, int height) {
  layout_ = LayOutOsd(width, height);
  Place(controls_.title, layout_.title);
  Place(controls_.position, layout_.position);
  Place(controls_.duration, layout_.duration);
  Place(controls_.playProgress, layout_.progress);
  Place(controls_.prevLabel, layout_.prevLabel);
  Place(controls_.nextLabel, layout_.nextLabel);
  setGeometry(x, y, width, height);
  showGate_->Show([this] {
    // Full-screen state in the "above" layer (the stays-on-top hint), so
    // that the window manager keeps every other window, the activated
    // host's too, below it.
    setWindowState(windowState() | Qt::WindowFullScreen);
    show();
    raise();
    activateWindow();
  });
}

void CViewerDlg::ShowFrame(const OsdFrame& frame) {
  Place(controls_.player, frame.stripShown ? layout_.playerBelowStrip : layout_.playerOverStrip);
  controls_.title->setVisible(frame.textsShown);
  controls_.playProgress->setVisible(frame.textsShown);
  controls_.position->setVisible(frame.textsShown);
  controls_.duration->setVisible(frame.textsShown);
  controls_.prevLabel->setVisible(frame.prevShown);
  controls_.nextLabel->setVisible(frame.nextShown);
  auto text = [](const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  };
  controls_.title->setText(text(frame.title));
  controls_.position->setText(text(frame.position));
  controls_.duration->setText(text(frame.duration));
  SetProgress(controls_.playProgress, frame.progressUpper, frame.progressPos);
}

void CViewerDlg::StartTimer(ViewerTimer timer, int milliseconds) {
  Timer(timer).start(milliseconds);
}

void CViewerDlg::StopTimer(ViewerTimer timer) { Timer(timer).stop(); }

void CViewerDlg::EndDialog() { accept(); }

void CViewerDlg::done(int result) {
  ended_ = true;
  superviseTimer_.stop();
  commandPollTimer_.stop();
  if (aboutBox_) aboutBox_->reject();
  core_->DestroyWindow();
  QDialog::done(result);
}

// Escape cancels (the base class), Enter is OK; no other key of its own.
void CViewerDlg::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

// The frameless window has no system menu: the About box is offered here.
void CViewerDlg::contextMenuEvent(QContextMenuEvent* event) {
  if (aboutMenuText_.isEmpty()) return;
  // The program-wide black text is for dialogs; the menu keeps the style's.
  QMenu menu(this);
  menu.setPalette(style()->standardPalette());
  menu.addAction(aboutMenuText_, this, &CViewerDlg::ShowAboutBox);
  menu.exec(event->globalPos());
}
