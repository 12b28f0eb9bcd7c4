/*
 * Answers the command line. HandleViewerArgs returns nothing to let the program run, or prints and
 * returns an exit status. An option is matched whole and in its exact case, and only as the sole
 * argument.
 */
#include "viewer/app/viewer_args.h"

#include <cstring>

#ifndef CV_PROJECT_VERSION
#error "CV_PROJECT_VERSION comes from the build (project(VERSION))"
#endif

namespace cv {
namespace {

constexpr const char* kUsageLine = "Usage: CinevoViewer [--help | --version]\n";

constexpr const char* kHelpBody =
    "\n"
    "Full-screen video viewer, remote-controlled by a media-center host.\n"
    "\n"
    "The host starts it without arguments, once per playback, after handing the\n"
    "title over through the library libCinevoViewerJNI.so. Title, remote keys\n"
    "and heartbeat come through the shared-memory block /CV_VIEWER_CMDS\n"
    "(another name with CINEVO_BLOCK_NAME); the log \"CinevoViewer.txt\" goes\n"
    "into the current directory. It needs an X display (DISPLAY).\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

const char* ViewerVersion() { return CV_PROJECT_VERSION; }

std::optional<int> HandleViewerArgs(int argc, const char* const* argv, std::FILE* out,
                                    std::FILE* err) {
  // Takes in an argc of 0 too, where argv[1] must not be read.
  if (argc <= 1) return std::nullopt;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsageLine, out);
    std::fputs(kHelpBody, out);
    // The flush brings out a failed write, such as one to a full disk, which buffering could
    // otherwise hide until exit; the status is then 1.
    return std::fflush(out) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "CinevoViewer %s\n", ViewerVersion());
    return std::fflush(out) == 0 ? 0 : 1;
  }
  std::fputs(kUsageLine, err);
  return 2;
}

}  // namespace cv
