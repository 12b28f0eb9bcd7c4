// State of the host bridge library that the entry points share with the
// keep-alive thread and the start-position store.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mutex.h"

namespace cv {

// Width of szStoreDir: 255 bytes of text and the terminator.
inline constexpr std::size_t kStoreDirSize = 256;

// szStoreDir: the directory named with Startup, empty until then.
class StoreDirectory {
 public:
  // Replaces it with `directory` (cut at a whole character when longer than
  // 255 bytes; null is the empty text).
  void Set(const char* directory) EXCLUDES(mutex_);
  // A copy as it is now; safe against a concurrent Set.
  std::string Get() const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  char szStoreDir[kStoreDirSize] GUARDED_BY(mutex_) = {};
};

// The launch flags the host sets through activatePlayer and the taskbar
// guard reads once a cycle.
struct LaunchState {
  std::atomic<bool> bPlayerLaunched{false};  // set by activatePlayer; never cleared
  std::atomic<std::uint32_t> nLaunches{0};   // activatePlayer calls so far
};

// What activatePlayer does to the flags: arms the guard for a new launch.
void NoteLaunch(LaunchState& launch);

}  // namespace cv
