/*
 * Wires the viewer together and runs it once. InitInstance opens the shared command block, clears
 * its fields, builds the dialog with its player, display and show gate, and then blocks in
 * DoModal. The helpers are locals of that one call, so their order of declaration decides which
 * outlives which.
 */
#include "viewer/app/viewer_app.h"

#include <QPalette>

#include "channel/command_block.h"
#include "platform/display_connection.h"
#include "viewer/app/command_wake_qt.h"
#include "viewer/app/settings_file.h"
#include "viewer/app/settle_timer_qt.h"
#include "viewer/app/show_gate.h"
#include "viewer/app/termination_signals.h"
#include "viewer/app/viewer_dlg.h"
#include "viewer/core/viewer_look.h"
#include "viewer/core/viewer_text.h"
#include "viewer/player/mpv_player.h"
#include "viewer/player/session_bus.h"

namespace {

CViewerDlg::PlayerBinding MakePlayer(QWidget* parent) {
  auto* player = new cv::CWMPPlayer4(parent, cv::DefaultLogSink());
  return {player, player};
}

}  // namespace

CViewerApp::CViewerApp(int& argc, char** argv) : QApplication(argc, argv) {}

void CViewerApp::SetDialogColours() {
  // Starts from the current palette, so that the roles not set below keep their colours.
  QPalette palette = QApplication::palette();
  const QColor background(cv::GetRValue(cv::kDialogBackgroundColour),
                          cv::GetGValue(cv::kDialogBackgroundColour),
                          cv::GetBValue(cv::kDialogBackgroundColour));
  const QColor text(cv::GetRValue(cv::kDialogTextColour), cv::GetGValue(cv::kDialogTextColour),
                    cv::GetBValue(cv::kDialogTextColour));
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  QApplication::setPalette(palette);
}

bool CViewerApp::InitInstance() {
  if (!cv::OpenCommandBlock(cv::BlockOpenRule::kViewer)) return false;
  cv::ViewerCommandBlock& block = *cv::CommandBlock();
  // Values left in the block are cleared before the dialog exists and its polling can start.
  cv::StoreField(block.nViewerHeartbeat, 0u);
  cv::StoreField(block.nCmdCode, 0);
  cv::StoreField(block.nCmdArg, 0);
  // Said once the log starts: without its block the viewer logs nothing.
  if (const std::optional<std::string> unused = cv::SessionBusUnused())
    cv::DefaultLogSink().Line(("Session bus: the viewer runs without it; " + *unused).c_str());

  SetDialogColours();
  TerminationSignals terminationSignals;
  // Locals are destroyed in reverse order: the display, the settle timer and the refresh match
  // stand before the dialog, which is handed references into them, so that they are still there
  // while its destructor runs.
  const std::unique_ptr<cv::DisplayConnection> display = cv::ConnectX11Display();
  cv::QtSettleTimer settle;
  cv::RefreshMatch refresh(cv::LoadViewerSettings(cv::DefaultLogSink()), display->Modes(), settle,
                           cv::DefaultLogSink());
  CViewerDlg dialog(MakePlayer, display->Windows(), block);
  dialog.SetShowGate(cv::MakeProgramShowGate());
  dialog.core().SetRefreshMatch(&refresh);
  QObject::connect(&terminationSignals, &TerminationSignals::received, &dialog,
                   &CViewerDlg::OnTerminationSignal);
  // Keys act at once: each post wakes this thread, which has the dialog
  // poll right away. It ends before the dialog goes.
  const auto wake = cv::StartCommandWake(block, &dialog, [&dialog] { dialog.PollCommandsNow(); });
  // Blocks until the dialog ends, or returns at once if it already ended during its
  // initialisation.
  dialog.DoModal();
  return false;
}
