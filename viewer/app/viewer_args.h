// The viewer's command line. The host starts the program without arguments;
// a person may ask it for its usage or its version, which it answers at once,
// before it looks for a display, the command block or the desktop.
#pragma once

#include <cstdio>
#include <optional>

namespace cv {

// The project's version ("1.0"), as CMake's project(VERSION) gives it.
const char* ViewerVersion();

// "--help" prints the usage and "--version" the version to `out`: status 0.
// Any other argument, or more than one, prints a usage line to `err`:
// status 2. Returns the status to exit with, or nothing when there are no
// arguments and the program runs.
std::optional<int> HandleViewerArgs(int argc, const char* const* argv, std::FILE* out,
                                    std::FILE* err);

}  // namespace cv
