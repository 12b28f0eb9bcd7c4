/*
 * Guards the store directory with a mutex and counts launches.
 */
#include "bridge/library_state.h"

#include "bridge/text_field.h"

namespace cv {

void StoreDirectory::Set(const char* directory) {
  MutexLock hold(mutex_);
  CopyTextToField(directory, szStoreDir, sizeof szStoreDir);
}

std::string StoreDirectory::Get() const {
  MutexLock hold(mutex_);
  return std::string(szStoreDir);
}

void NoteLaunch(LaunchState& launch) {
  // The count goes first: whoever sees the flag set then reads at least 1.
  launch.nLaunches.fetch_add(1);
  launch.bPlayerLaunched.store(true);
}

}  // namespace cv
