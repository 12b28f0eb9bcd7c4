#include "bridge/library_state.h"

#include <mutex>

#include "bridge/jni_string.h"

namespace cv {
namespace {

std::mutex g_storeDirLock;
char szStoreDir[kStoreDirSize];

}  // namespace

void SetStoreDirectory(const char* directory) {
  std::lock_guard<std::mutex> hold(g_storeDirLock);
  CopyTextToField(directory, szStoreDir, sizeof szStoreDir);
}

std::string StoreDirectory() {
  std::lock_guard<std::mutex> hold(g_storeDirLock);
  return std::string(szStoreDir);
}

LaunchState& Launch() {
  static LaunchState launch;
  return launch;
}

void NoteLaunch(LaunchState& launch) {
  // The count first: a guard that sees the cleared flag sees the new launch.
  launch.nLaunches.fetch_add(1);
  launch.bPlayerLaunched.store(true);
  launch.bTaskbarRestored.store(false);
}

}  // namespace cv
