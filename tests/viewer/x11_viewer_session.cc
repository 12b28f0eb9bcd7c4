/*
 * Drives and observes a real viewer process on an X display, mostly by running command-line tools
 * and parsing what they print. HostPeer prepares a named command block and keeps its heartbeat
 * counting. ViewerProcess then starts the program with that block's name in its environment, so
 * the peer has to exist first. From there tests post commands through the peer and judge the
 * effect by the viewer's log, its windows and screenshots. Once WaitForExit has reaped the
 * process, its pid is cleared and only the ended pid and status remain for Describe.
 */
#include "tests/viewer/x11_viewer_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "channel/command_block.h"
#include "tests/support/child_core.h"

namespace cv::x11test {

// Reads by byte count, so binary output such as an image survives zero bytes. The exit status is
// dropped: a pipe that can't be opened looks the same as a command that printed nothing.
std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[65536];
  std::size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

// The title lands in a regular expression inside single quotes, so it must hold no quote, and
// pattern characters keep their special meaning. strtoul takes the first id printed and turns
// empty output into 0.
unsigned long WindowNamed(const std::string& title) {
  const std::string ids =
      Shell("xdotool search --onlyvisible --maxdepth 2 --name '^" + title + "$' 2>/dev/null");
  return std::strtoul(ids.c_str(), nullptr, 10);
}

unsigned long ManagedWindowOfClass(const std::string& windowClass) {
  const std::string id = Shell(
      "for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ,); do "
      "xprop -id $w WM_CLASS 2>/dev/null | grep -q '\"" +
      windowClass + "\"' && echo $w; done | head -1");
  // xprop prints ids in hexadecimal, and base 16 accepts the 0x prefix: "0x1c00007" becomes
  // 29360135.
  return std::strtoul(id.c_str(), nullptr, 16);
}

// A window that is 0 or already gone gives the default Rect, all zeros and unmapped.
Rect WindowRect(unsigned long window) {
  Rect rect;
  if (window == 0) return rect;
  std::istringstream info(Shell("xwininfo -id " + std::to_string(window) + " 2>/dev/null"));
  std::string line;
  while (std::getline(info, line)) {
    // Takes the number after the first colon, with atoi skipping the blanks: "  Width: 640" gives
    // 640.
    auto value = [&line] { return std::atoi(line.substr(line.find(':') + 1).c_str()); };
    if (line.find("Absolute upper-left X:") != std::string::npos) rect.x = value();
    if (line.find("Absolute upper-left Y:") != std::string::npos) rect.y = value();
    if (line.find("  Width:") != std::string::npos) rect.width = value();
    if (line.find("  Height:") != std::string::npos) rect.height = value();
    if (line.find("Map State: IsViewable") != std::string::npos) rect.mapped = true;
  }
  return rect;
}

// The search runs without --onlyvisible, so it can list unmapped windows too; each one's map state
// decides.
bool PanelShown() {
  std::istringstream ids(Shell("xdotool search --class tint2 2>/dev/null"));
  unsigned long window;
  while (ids >> window) {
    if (WindowRect(window).mapped) return true;
  }
  return false;
}

void RequestClose(unsigned long window) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for.
  if (xcb_connection_has_error(connection)) throw std::runtime_error("no display");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const char name[] = "_NET_CLOSE_WINDOW";
  // The 0 (only_if_exists) lets the server create the atom if it is new, and the length leaves out
  // the terminating zero.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = atom->atom;
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = 2;  // a pager or taskbar asks
  // The event goes to the root window, where the window manager listens with these masks;
  // event.window tells it which window is meant.
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  // A round trip before the connection goes: the request has then reached
  // the server, not only our socket.
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  free(atom);
  xcb_disconnect(connection);
}

// The right and bottom edges are excluded: (0, 0, 2, 3) tests 6 pixels. The rectangle must lie
// within the image.
int Screenshot::Count(int x0, int y0, int x1, int y1,
                      const std::function<bool(const std::uint8_t*)>& test) const {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += test(At(x, y)) ? 1 : 0;
  }
  return count;
}

std::vector<std::uint8_t> Screenshot::Crop(int x0, int y0, int x1, int y1) const {
  std::vector<std::uint8_t> bytes;
  // Copies row by row, three bytes a pixel, so a 4 by 2 crop gives 24 bytes without the rest of
  // each row.
  for (int y = y0; y < y1; ++y) bytes.insert(bytes.end(), At(x0, y), At(x1, y));
  return bytes;
}

Screenshot TakeScreenshot() {
  const std::string ppm = Shell("import -window root -depth 8 ppm:- 2>/dev/null");
  Screenshot shot;
  std::istringstream header(ppm);
  std::string magic;
  int maxValue = 0;
  header >> magic >> shot.width >> shot.height >> maxValue;
  // Empty or failed output stops here, before tellg is used. A maximum of 255 means one byte per
  // colour channel.
  if (magic != "P6" || maxValue != 255) return Screenshot{};
  // Exactly one whitespace byte separates the header from the pixels. For "P6\n1920 1080\n255\n"
  // tellg is 16, so the pixels start at 17.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  const std::size_t size = static_cast<std::size_t>(shot.width) * shot.height * 3;
  if (ppm.size() < start + size) return Screenshot{};
  shot.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start),
                  ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
  return shot;
}

HostPeer::HostPeer(const std::string& url, const std::string& title, int startPos,
                   std::uint32_t statusBits) {
  static int counter = 0;
  // The pid separates test processes and the counter separates peers within one, as in
  // "/cv_viewer_x11_4711_3".
  name_ = "/cv_viewer_x11_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  setenv("CINEVO_BLOCK_NAME", name_.c_str(), 1);
  if (!OpenCommandBlock(BlockOpenRule::kLibrary)) throw std::runtime_error("no block");
  block_ = CommandBlock();
  ResetCommandFields(*block_);
  // snprintf cuts a long text to the field and still terminates it; "%s" keeps percent signs in a
  // URL literal.
  std::snprintf(block_->szUrl, sizeof block_->szUrl, "%s", url.c_str());
  std::snprintf(block_->szTitle, sizeof block_->szTitle, "%s", title.c_str());
  StoreField(block_->nStartPos, startPos);
  StoreField(block_->dwStatusBits, statusBits);
  // Started last, because the thread uses block_. StopBeating freezes the counter but leaves the
  // loop running until done_.
  heart_ = std::thread([this] {
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (beating_) StoreField(block_->nHostHeartbeat, LoadField(block_->nHostHeartbeat) + 1u);
    }
  });
}

HostPeer::~HostPeer() {
  // The flag must be set before the join, which can then take up to one 250 ms sleep. Unlinking
  // removes only the name; existing mappings stay valid.
  done_ = true;
  heart_.join();
  shm_unlink(name_.c_str());
}

void HostPeer::Post(int code, int arg) { PostCommand(*block_, code, arg); }

const std::string& Clip() {
  // Declared before the clip's path, so the folder exists when the lambda runs, once per process,
  // and outlives the path.
  static TempDir dir("cv_viewer_x11");
  static const std::string clip = [] {
    const std::string path = dir.path() + "/clip.mkv";
    Shell(
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=60 "
        "-f lavfi -i sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -g 10 "
        "-c:a aac -shortest " +
        path + " </dev/null 2>" + dir.path() + "/ffmpeg.log");
    return path;
  }();
  return clip;
}

ViewerProcess::ViewerProcess(const std::string& program, const std::string& dir,
                             const std::string& blockName)
    : program_(program), dir_(dir) {
  const std::string log = dir + "/viewer.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in order: output opens first, then errors join the same file
  // and offset. The folder change comes last, so a relative log path still resolves from the
  // parent's folder.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  setenv("CINEVO_BLOCK_NAME", blockName.c_str(), 1);
  std::vector<std::string> environment = cv::testing::EnvironmentWithCoreDumps();
  std::vector<char*> envp;
  // envp points into the strings of environment, which must stay unchanged until the spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A cross build's viewer runs under the build's emulator, named by the
  // test's environment (CV_TARGET_RUNNER, words split at spaces).
  std::vector<std::string> words;
  std::istringstream runner(std::getenv("CV_TARGET_RUNNER") ? std::getenv("CV_TARGET_RUNNER") : "");
  // With a runner of "emu -L /root", argv becomes emu, -L, /root, program; without one, the
  // program itself is argv[0].
  for (std::string word; runner >> word;) words.push_back(word);
  words.push_back(program);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  cv::testing::WithCoreDumps([&] {
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  });
  posix_spawn_file_actions_destroy(&actions);
}

// A viewer still running (a test failed) is ended the normal way first, so
// that it shows the panel again for the tests that follow.
ViewerProcess::~ViewerProcess() {
  // Needed as a guard too: kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (WaitForExit(std::chrono::seconds(5))) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::vector<std::string> ViewerProcess::Log() const {
  std::vector<std::string> lines;
  std::ifstream file(dir_ + "/CinevoViewer.txt");
  std::string line;
  while (std::getline(file, line)) {
    // Cuts through the first "] ", so "[12:00:01] Ready" becomes "Ready"; a line without it is
    // kept whole.
    const std::size_t text = line.find("] ");
    lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
  }
  return lines;
}

bool ViewerProcess::Logged(const std::string& line) const { return CountLogged(line) > 0; }

int ViewerProcess::CountLogged(const std::string& line) const {
  int count = 0;
  for (const std::string& logged : Log()) count += logged == line ? 1 : 0;
  return count;
}

// With no process left it returns true at once and leaves *status untouched. Otherwise *status
// gets the raw wait status, to be read with WIFEXITED and its relatives.
bool ViewerProcess::WaitForExit(std::chrono::milliseconds limit, int* status) {
  if (pid_ <= 0) return true;
  int result = 0;
  const bool ended =
      WaitUntil([&] { return waitpid(pid_, &result, WNOHANG) == pid_; }, limit, kLookPause);
  if (ended) {
    endedPid_ = pid_;
    endStatus_ = result;
    // A reaped pid can be reused by the system, so it is cleared to keep Signal and the destructor
    // from hitting a stranger.
    pid_ = -1;
    if (status) *status = result;
  }
  return ended;
}

void ViewerProcess::Signal(int signalNumber) {
  if (pid_ > 0) kill(pid_, signalNumber);
}

std::string ViewerProcess::Describe() const {
  std::string text;
  for (const std::string& line : Log())
    if (line.rfind("CurrentPosition: ", 0) != 0) text += "viewer log: " + line + "\n";
  // The output's end; from a sanitizer's first report on, all of it.
  text += "viewer output:\n" +
          Shell("out=" + dir_ +
                "/viewer.out; from=15; at=$(grep -n -m1 -E 'ERROR: [A-Za-z]+Sanitizer|runtime "
                "error:' $out | cut -d: -f1); [ -z \"$at\" ] || from=+$at; "
                "tail -n $from $out 2>/dev/null | head -n 500");
  // endedPid_ is set just as pid_ is cleared, so a report holds either crash stacks or live
  // threads, not both.
  if (endedPid_ > 0) {
    const std::string crash = cv::testing::CrashStacks(program_, endedPid_, dir_, endStatus_);
    if (!crash.empty()) text += "viewer " + crash;
  }
  if (pid_ > 0) {
    const std::string task = "/proc/" + std::to_string(pid_) + "/task";
    text +=
        "viewer threads (name, state, wait):\n" +
        Shell("for t in " + task + "/*; do echo \"  $(cat $t/comm) $(sed -n 's/^State:\\t//p' " +
              "$t/status) $(cat $t/wchan)\"; done 2>/dev/null");
  }
  return text;
}

}  // namespace cv::x11test
