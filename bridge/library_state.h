// Process-wide state of the host bridge library that the entry points share
// with the keep-alive thread and the start-position store.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cv {

// Width of szStoreDir: 255 bytes of text and the terminator.
inline constexpr std::size_t kStoreDirSize = 256;

// Startup: replaces szStoreDir with `directory` (cut at a whole character
// when longer than 255 bytes; null is the empty text).
void SetStoreDirectory(const char* directory);

// The store: a copy of szStoreDir as it is now. Safe against a concurrent
// Startup; empty until the first Startup.
std::string StoreDirectory();

// The launch flags the host sets through activatePlayer and the taskbar
// guard reads once a cycle.
struct LaunchState {
  std::atomic<bool> bPlayerLaunched{false};   // set by activatePlayer; never cleared
  std::atomic<bool> bTaskbarRestored{false};  // cleared by activatePlayer, set by the guard
  std::atomic<std::uint32_t> nLaunches{0};    // activatePlayer calls so far
};

// The library's one LaunchState.
LaunchState& Launch();

// What activatePlayer does to the flags: arms the guard for a new launch.
void NoteLaunch(LaunchState& launch);

}  // namespace cv
