/*
 * Builds the viewer's window and carries out what ViewerCore decides. Timer ticks, play state
 * changes and termination signals go into the core, which calls back through the DialogView
 * methods; these find their control or timer by id and do nothing for an unknown one. The
 * constructor has to make the controls first, then the id map, then the core, which takes the
 * player by reference. DoModal initialises and then runs the event loop, and accept, reject and
 * EndDialog all lead to done, where the timers stop and the core cleans up.
 */
#include "viewer/viewer_dlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "viewer/about_dlg.h"
#include "viewer/viewer_icon.h"
#include "viewer/viewer_ids.h"

using namespace cv;

namespace {

// Dynamic property holding the upper end a caller asked for, since the range given to the bar
// itself can be one step wider.
constexpr const char* kRequestedUpper = "cvRequestedUpper";

QColor Colour(std::uint32_t colour) {
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A read-only display text of the strip: green, nothing painted behind it.
QLabel* MakeOsdText(QWidget* parent, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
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

}  // namespace

CViewerDlg::CViewerDlg(const PlayerFactory& makePlayer, WindowSystem& windows,
                       ViewerCommandBlock& block, LogSink log, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("CinevoViewer"));
  setAttribute(Qt::WA_ShowModal);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Colour(kDialogBackgroundColour));
  setPalette(palette);
  m_hIcon = ViewerIcon();
  // No pointer over the picture (rather than one moved into a corner, where
  // desktops put hot corners).
  setCursor(Qt::BlankCursor);

  CreateControls(makePlayer);
  DoDataExchange();
  core_ = std::make_unique<ViewerCore>(*m_player, windows, *this, block, std::move(log));
  // Set only once core_ exists, because the handler uses it without a check.
  m_player->SetPlayStateChangeHandler([this](int state) { core_->OnPlayStateChange(state); });

  connect(&m_timerSupervise, &QTimer::timeout, this, [this] { core_->OnTimer(IDT_SUPERVISE); });
  connect(&m_timerCommandPoll, &QTimer::timeout, this, [this] { core_->OnTimer(IDT_COMMAND_POLL); });
}

CViewerDlg::~CViewerDlg() {
  // The handler captures this dialog, so it is taken off before the members it uses are destroyed.
  m_player->SetPlayStateChangeHandler(nullptr);
  // Covers a dialog that is destroyed without passing through done; after done it has no effect,
  // as the core does this work only once.
  core_->DestroyWindow();
}

// The controls in the order of the dialog template.
void CViewerDlg::CreateControls(const PlayerFactory& makePlayer) {
  const PlayerBinding binding = makePlayer(this);
  m_player = binding.player;
  m_playerWidget = binding.widget;
  m_editTitle = MakeOsdText(this, Qt::AlignLeft | Qt::AlignTop);
  m_editPosition = MakeOsdText(this, Qt::AlignLeft | Qt::AlignTop);
  m_editDuration = MakeOsdText(this, Qt::AlignRight | Qt::AlignTop);
  m_progressPlay = MakeProgress(this);
  m_editPrev = MakeOsdText(this, Qt::AlignHCenter | Qt::AlignTop);
  m_editNext = MakeOsdText(this, Qt::AlignHCenter | Qt::AlignTop);
  m_progressDownload = MakeProgress(this);
  m_buttonOk = new QPushButton(QStringLiteral("OK"), this);
  m_buttonOk->setDefault(true);
  m_buttonOk->setFlat(true);
  // Never part of the picture: Enter is handled in keyPressEvent and does not depend on this
  // button being visible.
  m_buttonOk->hide();
}

// Binds the controls to their ids, in the order the dialog has always used.
void CViewerDlg::DoDataExchange() {
  controls_[IDC_NEXT_LABEL] = m_editNext;
  controls_[IDC_PREV_LABEL] = m_editPrev;
  controls_[IDC_DOWNLOAD_PROGRESS] = m_progressDownload;
  controls_[IDC_POSITION] = m_editPosition;
  controls_[IDC_DURATION] = m_editDuration;
  controls_[IDC_PLAY_PROGRESS] = m_progressPlay;
  controls_[IDC_TITLE] = m_editTitle;
  controls_[IDC_PLAYER] = m_playerWidget;
  controls_[IDOK] = m_buttonOk;
}

int CViewerDlg::DoModal() {
  OnInitDialog();
  // The initialisation can already end the dialog. Calling exec then would show it again and wait
  // for an ending that has already happened.
  if (ended_) return result();
  return exec();
}

void CViewerDlg::OnInitDialog() { core_->InitDialog(); }

QWidget* CViewerDlg::Control(int id) const {
  auto control = controls_.find(id);
  return control == controls_.end() ? nullptr : control->second;
}

// The cast gives null for an unknown id and also for a control of another kind, so setting text on
// a progress bar's id does nothing.
QLabel* CViewerDlg::Label(int id) const { return qobject_cast<QLabel*>(Control(id)); }
QProgressBar* CViewerDlg::Progress(int id) const { return qobject_cast<QProgressBar*>(Control(id)); }

QTimer* CViewerDlg::Timer(int id) {
  if (id == IDT_SUPERVISE) return &m_timerSupervise;
  if (id == IDT_COMMAND_POLL) return &m_timerCommandPoll;
  return nullptr;
}

QFont CViewerDlg::ControlFont(int id) const {
  QWidget* control = Control(id);
  return control ? control->font() : QFont();
}

void CViewerDlg::OnTerminationSignal(int signalNumber) { core_->OnTerminationSignal(signalNumber); }

void CViewerDlg::ShowAboutBox() {
  CAboutDlg about(m_hIcon, this);
  // The box lives on the stack; the QPointer becomes null by itself when it goes, so done never
  // reaches a box that has closed.
  aboutBox_ = &about;
  about.exec();
}

void CViewerDlg::AppendAboutMenuEntry(const std::string& text) {
  aboutMenuText_ = QString::fromStdString(text);
}

void CViewerDlg::SetControlFont(int id, const OsdFont& osdFont) {
  QFont font(QString::fromStdString(osdFont.face));
  font.setWeight(static_cast<QFont::Weight>(osdFont.weight));
  // Qt does not accept a pixel size of zero or less, so for such a height the font keeps its
  // default size.
  if (osdFont.pixelHeight > 0) font.setPixelSize(osdFont.pixelHeight);
  if (id == IDC_TITLE) {
    m_fontTitle = font;
  } else if (id == IDC_POSITION || id == IDC_DURATION) {
    m_fontTime = font;
  } else {
    m_fontLabel = font;
  }
  if (QWidget* control = Control(id)) control->setFont(font);
}

void CViewerDlg::SetWindowIcon() { setWindowIcon(m_hIcon); }

void CViewerDlg::ShowOnTop(int x, int y, int width, int height) {
  setGeometry(x, y, width, height);
  // Full-screen state in the "above" layer (the stays-on-top hint), so that
  // the window manager keeps every other window, the activated host's too,
  // below it.
  setWindowState(windowState() | Qt::WindowFullScreen);
  show();
  raise();
  activateWindow();
}

void CViewerDlg::MoveControl(int id, int x, int y, int width, int height) {
  // A layout on a very small screen can give negative sizes; a width of -5 becomes 0.
  if (QWidget* control = Control(id)) control->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

void CViewerDlg::ShowControl(int id, int showCmd) {
  if (QWidget* control = Control(id)) control->setVisible(showCmd != SW_HIDE);
}

void CViewerDlg::SetControlText(int id, const std::string& text) {
  if (QLabel* label = Label(id)) label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// An empty range shows an empty bar (Qt would animate a busy bar), and a
// position outside the range is held at its nearest end.
void CViewerDlg::SetProgressRange(int id, int lower, int upper) {
  QProgressBar* bar = Progress(id);
  if (bar == nullptr) return;
  // For a request of 0 to 0 the property holds 0 while the bar gets 0 to 1. For 10 to 4 the
  // property holds 10 and the bar gets 10 to 11.
  bar->setProperty(kRequestedUpper, std::max(upper, lower));
  bar->setRange(lower, std::max(upper, lower + 1));
}

void CViewerDlg::SetProgressPos(int id, int pos) {
  QProgressBar* bar = Progress(id);
  if (bar == nullptr) return;
  // Clamping to the requested end keeps an empty range empty: after 0 to 0, position 5 becomes 0,
  // not the bar's own maximum of 1. Before any SetProgressRange the bar's maximum applies. The
  // stored end is never below the minimum, as std::clamp requires.
  const int upper = bar->property(kRequestedUpper).isValid() ? bar->property(kRequestedUpper).toInt() : bar->maximum();
  bar->setValue(std::clamp(pos, bar->minimum(), upper));
}

void CViewerDlg::SetProgressBackground(int id, std::uint32_t colour) {
  QProgressBar* bar = Progress(id);
  if (bar == nullptr) return;
  // Once a style sheet sets the background, the filled part needs a rule of its own too; it takes
  // the palette's highlight colour.
  bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: rgb(%1, %2, %3); border: none; }"
                                    "QProgressBar::chunk { background-color: palette(highlight); }")
                         .arg(GetRValue(colour))
                         .arg(GetGValue(colour))
                         .arg(GetBValue(colour)));
}

void CViewerDlg::StartTimer(int id, int milliseconds) {
  if (QTimer* timer = Timer(id)) timer->start(milliseconds);
}

void CViewerDlg::StopTimer(int id) {
  if (QTimer* timer = Timer(id)) timer->stop();
}

void CViewerDlg::EndDialog(int result) {
  if (result == IDOK) {
    accept();
  } else {
    reject();
  }
}

void CViewerDlg::done(int result) {
  // Set before anything else, so that DoModal sees an ending that came during the initialisation.
  ended_ = true;
  // No further tick may reach the core once the clean-up below has begun.
  m_timerSupervise.stop();
  m_timerCommandPoll.stop();
  // The About box runs an event loop of its own inside this dialog's; until it is closed, the
  // outer exec cannot return.
  if (aboutBox_) aboutBox_->reject();
  core_->DestroyWindow();
  QDialog::done(result);
}

// Escape cancels (the base class), Enter is OK; no other key of its own.
void CViewerDlg::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad arrives with KeypadModifier, so both forms count. With Ctrl, Shift or
  // Alt held the key goes to the base class.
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
  // Until the core has supplied the entry's text there is nothing to offer, and no menu opens.
  if (aboutMenuText_.isEmpty()) return;
  // The program-wide black text is for dialogs; the menu keeps the style's.
  QMenu menu(this);
  menu.setPalette(style()->standardPalette());
  menu.addAction(aboutMenuText_, this, &CViewerDlg::ShowAboutBox);
  // Blocks until the menu closes, which is why the menu can live on the stack.
  menu.exec(event->globalPos());
}
