// Starts a player program and measures it from outside, the same way for
// any player: the time from its start until the centre of the screen first
// shows a picture (a lit patch where the X server had black), then, once it
// has ended, its CPU seconds and peak resident memory (wait4).
//
//   first_frame_probe [--timeout SECONDS] -- program [args...]
//
// Prints "first_frame_ms=<ms or -1> start_epoch=<wall clock of the start>"
// as soon as it is known, and at the end
// "cpu_s=<user+system> maxrss_kib=<peak> wall_s=<seconds> exit=<status>".
// The program's stdout goes to the probe's stderr.
// The screen is read every 2 ms, 16 x 16 pixels at its centre, through XCB.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPatch = 16;

// True when most of the patch is lit (a picture rather than an empty or
// black screen). Pixels come as 32-bit B, G, R, X.
bool PatchLit(xcb_connection_t* x, xcb_window_t root, int cx, int cy) {
  xcb_get_image_cookie_t cookie = xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, cx - kPatch / 2,
                                                cy - kPatch / 2, kPatch, kPatch, ~0u);
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(x, cookie, nullptr), &std::free);
  if (!image) return false;
  const int length = xcb_get_image_data_length(image.get());
  const std::uint8_t* p = xcb_get_image_data(image.get());
  if (length < kPatch * kPatch * 4) return false;
  int lit = 0;
  for (int i = 0; i < kPatch * kPatch; ++i) lit += p[4 * i] + p[4 * i + 1] + p[4 * i + 2] > 90;
  return lit * 2 > kPatch * kPatch;
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 30;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
      timeout = std::atof(argv[++first]);
    } else if (std::strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    } else {
      break;
    }
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: first_frame_probe [--timeout SECONDS] -- program [args...]\n");
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "first_frame_probe: no X display\n");
    return 2;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_screen_t* screen = it.data;
  const int cx = screen->width_in_pixels / 2, cy = screen->height_in_pixels / 2;
  // What an earlier player left on the screen goes with its window; wait for that.
  for (int i = 0; PatchLit(x, screen->root, cx, cy); ++i) {
    if (i == 2500) {
      std::fprintf(stderr,
                   "first_frame_probe: the centre of the screen stays lit before the start\n");
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  const Clock::time_point start = Clock::now();
  const double startEpoch =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  pid_t pid = -1;
  // The program's own output goes to stderr: stdout carries the figures only.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  const int spawned = posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "first_frame_probe: cannot start %s\n", argv[first]);
    return 2;
  }
  double firstFrameMs = -1;
  int status = 0;
  struct rusage usage = {};
  bool ended = false;
  while (std::chrono::duration<double>(Clock::now() - start).count() < timeout) {
    if (PatchLit(x, screen->root, cx, cy)) {
      firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("first_frame_ms=%.1f start_epoch=%.6f\n", firstFrameMs, startEpoch);
  std::fflush(stdout);
  xcb_disconnect(x);
  if (!ended) wait4(pid, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  std::printf("cpu_s=%.3f maxrss_kib=%ld wall_s=%.3f exit=%d\n", cpu, usage.ru_maxrss, wall,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
