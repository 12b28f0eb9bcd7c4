// The viewer's decisions wired to fakes: player, windows, dialog view, a
// block in plain memory, and one trace in which log lines, player calls,
// window calls and view calls appear in the order they were made.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/fake_window_system.h"
#include "platform/testing/recording_log.h"
#include "viewer/core/testing/fake_dialog_view.h"
#include "viewer/core/testing/fake_player.h"
#include "viewer/core/viewer_core.h"

namespace cv {

// A shown, normal window at that rectangle (device pixels).
inline WINDOWPLACEMENT Placement(int left, int top, int right, int bottom) {
  WINDOWPLACEMENT placement;
  placement.length = kWindowPlacementLength;
  placement.showCmd = SW_SHOWNORMAL;
  placement.rcNormalPosition = {left, top, right, bottom};
  return placement;
}

// Forwards to the fake window system and copies each recorded call into
// the trace as "windows: ...".
class TracingWindows : public WindowSystem {
 public:
  TracingWindows(FakeWindowSystem& inner, std::vector<std::string>& trace)
      : inner_(inner), trace_(trace) {}

  WindowHandle FindWindow(const std::string& c, const std::string& t) override {
    return Traced(inner_.FindWindow(c, t));
  }
  bool IsWindow(WindowHandle w) override { return Traced(inner_.IsWindow(w)); }
  bool IsWindowVisible(WindowHandle w) override { return Traced(inner_.IsWindowVisible(w)); }
  void ShowWindow(WindowHandle w, int cmd) override { inner_.ShowWindow(w, cmd), Copy(); }
  bool GetWindowPlacement(WindowHandle w, WINDOWPLACEMENT* p) override {
    return Traced(inner_.GetWindowPlacement(w, p));
  }
  bool SetWindowPlacement(WindowHandle w, const WINDOWPLACEMENT& p) override {
    return Traced(inner_.SetWindowPlacement(w, p));
  }
  void RaiseAndActivate(WindowHandle w) override { inner_.RaiseAndActivate(w), Copy(); }
  void DropTopmost(WindowHandle w) override { inner_.DropTopmost(w), Copy(); }
  void MovePointer(int x, int y) override { inner_.MovePointer(x, y), Copy(); }
  ScreenSize PrimaryScreenSize() override { return Traced(inner_.PrimaryScreenSize()); }
  WinRect PrimaryMonitor(WinPoint near) override { return Traced(inner_.PrimaryMonitor(near)); }
  std::vector<WindowHandle> FindDesktopPanels() override {
    return Traced(inner_.FindDesktopPanels());
  }
  std::vector<WindowHandle> FindMarkedWindows() override {
    return Traced(inner_.FindMarkedWindows());
  }
  void KeepAboveDesktop(WindowHandle w) override { inner_.KeepAboveDesktop(w), Copy(); }

 private:
  template <typename T>
  T Traced(T value) {
    Copy();
    return value;
  }
  void Copy() {
    const std::vector<std::string> calls = inner_.Calls();
    if (!calls.empty()) trace_.push_back("windows: " + calls.back());
  }
  FakeWindowSystem& inner_;
  std::vector<std::string>& trace_;
};

struct ViewerHarness {
  ViewerHarness() {
    std::memset(&block, 0, sizeof block);
    windows.SetScreenSize({1920, 1080});
  }

  void SetUrl(const char* url) { std::snprintf(block.szUrl, sizeof block.szUrl, "%s", url); }
  void SetTitle(const char* title) {
    std::snprintf(block.szTitle, sizeof block.szTitle, "%s", title);
  }

  // Lines of the trace of one kind ("log: ", "player: "...), prefix removed.
  std::vector<std::string> Traced(const std::string& kind, std::size_t from = 0) const {
    std::vector<std::string> lines;
    for (std::size_t i = from; i < trace.size(); ++i) {
      if (trace[i].rfind(kind, 0) == 0) lines.push_back(trace[i].substr(kind.size()));
    }
    return lines;
  }
  std::vector<std::string> LogSince(std::size_t from) const { return Traced("log: ", from); }
  std::size_t Mark() const { return trace.size(); }
  bool Logged(const std::string& line, std::size_t from = 0) const {
    const auto lines = LogSince(from);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // One supervision tick, with the host's heartbeat moving first.
  void Tick(bool hostBeats = true) {
    if (hostBeats) ++block.nHostHeartbeat;
    core.OnTimer(ViewerTimer::kSupervise);
  }
  // The host posts a command and the next poll takes it.
  void Post(std::int32_t code, std::int32_t arg = 0) {
    ++block.nCmdSerial;
    block.nCmdCode = code;
    block.nCmdArg = arg;
    core.OnTimer(ViewerTimer::kCommandPoll);
  }
  // The strip's texts are shown (the player's place is frame().stripShown).
  bool OsdUp() const { return view.frame.textsShown; }
  const OsdFrame& frame() const { return view.frame; }
  // Runs ticks until the display is down; the number of ticks it took, -1
  // when it stays up or the viewer ends first.
  int TicksUntilOsdDown(int limit = 20) {
    for (int tick = 1; tick <= limit && !view.ended; ++tick) {
      Tick();
      if (!OsdUp()) return tick;
    }
    return -1;
  }

  std::vector<std::string> trace;
  FakePlayer player{&trace};
  FakeWindowSystem windows;
  TracingWindows tracingWindows{windows, trace};
  FakeDialogView view{&trace};
  ViewerCommandBlock block;
  TracingLog tracingLog{trace};
  ViewerCore core{player, tracingWindows, view, block, tracingLog};
};

// A viewer after its dialog's initialisation: the display up for eight
// ticks, the host not yet beating. What the start-up did lies before
// `started` in the trace; the player's calls are cleared.
struct StartedHarness : ViewerHarness {
  explicit StartedHarness(const char* hostTitle = nullptr) {
    if (hostTitle != nullptr) {
      windows.AddWindow({"SunAwtFrame", hostTitle, true, FakeWindowType::kNormal, false, {}});
    }
    core.InitDialog();
    player.ClearCalls();
    started = Mark();
  }
  // Playback running steadily: active, and the display down.
  void PlaySteadily() {
    player.playState = kPlayStatePlaying;
    TicksUntilOsdDown();
  }
  std::vector<std::string> Log() const { return LogSince(started); }
  std::size_t started = 0;
};

// A viewer before its dialog's start on a desktop with a panel and the
// host's window, with a title to play and a leftover command in the block.
struct StartupHarness : ViewerHarness {
  StartupHarness() {
    SetUrl("file:///films/a.mkv");
    SetTitle("A Film");
    block.dwStatusBits = 1;
    block.nCmdCode = 7;
    block.nCmdArg = 9;
    panel = windows.AddWindow({"tint2", "", true, FakeWindowType::kDock, false, {}});
    host = windows.AddWindow({"SunAwtFrame", "SageTV Client", true, FakeWindowType::kNormal, false,
                              Placement(100, 50, 900, 650)});
  }
  WindowHandle panel = kNoWindow;
  WindowHandle host = kNoWindow;
};

}  // namespace cv
