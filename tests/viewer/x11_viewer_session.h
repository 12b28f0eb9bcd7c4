// What the tests of the real viewer under Xvfb need: a temporary folder with
// a clip made by ffmpeg, a command block prepared as the host's library
// would (with a heartbeat thread), the viewer process, its log, and a few
// looks at the X display (windows, the panel, a screenshot).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "channel/command_block_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace cv::x11test {

std::string Shell(const std::string& command);  // stdout of a shell command

// Waits for a condition (tests/support/wait_until.h). The conditions here
// mostly run X tools or read the viewer's log: a look every 50 ms, as
// WaitUntil(condition, limit, kLookPause).
using cv::testing::WaitUntil;
inline constexpr cv::testing::Pause kLookPause{std::chrono::milliseconds(50)};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool mapped = false;
};

// A managed top-level window by exact title (not a child window of the same
// name, such as the player's native window); 0 when there is none.
unsigned long WindowNamed(const std::string& title);
// The window the window manager manages (_NET_CLIENT_LIST) whose WM_CLASS
// names `windowClass`; 0 when there is none.
unsigned long ManagedWindowOfClass(const std::string& windowClass);
Rect WindowRect(unsigned long window);  // absolute position, size, map state
// Whether any window of the tint2 panel is mapped.
bool PanelShown();
// Asks the window manager to close the window, as its close button does.
void RequestClose(unsigned long window);

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
  // Pixels in the rectangle whose colour passes the test.
  int Count(int x0, int y0, int x1, int y1,
            const std::function<bool(const std::uint8_t*)>& test) const;
  std::vector<std::uint8_t> Crop(int x0, int y0, int x1, int y1) const;
};
Screenshot TakeScreenshot();

// The block of one test, as the host's library prepares it, with its own
// heartbeat thread (on while `beating`).
class HostPeer {
 public:
  HostPeer(const std::string& url, const std::string& title, int startPos,
           std::uint32_t statusBits);
  ~HostPeer();
  ViewerCommandBlock& block() { return *block_; }
  void Post(int code, int arg = 0);
  void StopBeating() { beating_ = false; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  ViewerCommandBlock* block_ = nullptr;
  std::atomic<bool> beating_{true};
  std::atomic<bool> done_{false};
  std::thread heart_;
};

// A folder of its own, removed at the end.
using cv::testing::TempDir;

// The clip every test plays: 60 s of a test picture with a tone.
const std::string& Clip();

class ViewerProcess {
 public:
  // Starts CinevoViewer in `dir` with the block of `blockName`, core dumps on
  // (tests/support/child_core.h).
  ViewerProcess(const std::string& program, const std::string& dir, const std::string& blockName);
  ~ViewerProcess();
  // The log's lines without their time stamps.
  std::vector<std::string> Log() const;
  bool Logged(const std::string& line) const;
  int CountLogged(const std::string& line) const;
  // True when the process ended within the limit; its exit status in *status.
  bool WaitForExit(std::chrono::milliseconds limit, int* status = nullptr);
  bool running() const { return pid_ > 0; }
  void Signal(int signalNumber);
  // For a failure message: the log, the process's own output (a sanitizer's
  // report whole), while it runs where its threads wait, and once a signal
  // has ended it, its threads' stacks from its core.
  std::string Describe() const;

 private:
  std::string program_;
  std::string dir_;
  pid_t pid_ = -1;
  pid_t endedPid_ = -1;
  int endStatus_ = 0;
};

}  // namespace cv::x11test
