/*
 * Downloads files one after another on a background thread, from a fixed table of slots in which
 * an id of 0 marks a free one. QueueForDownload fills a slot and starts the thread if none is
 * running; DownloadThread fetches, frees the slot and takes the next from NextSlotLocked until
 * none is left. Slots are claimed and chosen under mutex_, while the progress getters read only
 * atomics and never wait for it.
 */
#include "bridge/download_queue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "bridge/fetch_to_file.h"
#include "bridge/text_field.h"

namespace cv {
namespace {

bool InTable(int index) { return index >= 0 && index < kQueueSlots; }

// The decimal id as atoi reads it, held inside the 32-bit range.
std::int32_t ReadId(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  // Text without a number gives 0, and 3000000000 becomes 2147483647, so two ids above the range
  // count as the same one.
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int BytesLoadedPercent(std::int32_t total, std::int32_t loaded) {
  if (total < 0) return -1;
  if (total == 0 || loaded <= 0) return 0;
  // Widened first, since loaded * 100 passes 32 bits from about 21 MB on; 250 of 200 bytes gives
  // 125, held at 100.
  const std::int64_t percent = static_cast<std::int64_t>(loaded) * 100 / total;
  return static_cast<int>(std::min<std::int64_t>(percent, 100));
}

DownloadQueue::DownloadQueue(Env& env, HttpClient& client) : env_(env), client_(client) {}

DownloadQueue::~DownloadQueue() { Stop(); }

int DownloadQueue::QueueForDownload(const char* url, const char* idText, const char* destPath) {
  if (url == nullptr) url = "";
  if (idText == nullptr) idText = "";
  if (destPath == nullptr) destPath = "";
  LogLine(env_.log(), "AddDownloadItem - %s - %s - %s", url, idText, destPath);
  const std::int32_t id = ReadId(idText);

  MutexLock lock(mutex_);
  int index = kQueueSlots;
  for (int i = 0; i < kQueueSlots; ++i) {
    const std::int32_t held = slots_[i].nQueueId.load(std::memory_order_relaxed);
    // An id of 0 equals the mark of a free slot, so it is never added.
    if (held == id) {
      env_.log().Line("Not added, already in queue...");
      return 0;
    }
    // The scan goes on past the first free slot, as the same id may sit in a later one.
    if (held == 0 && index == kQueueSlots) index = i;
  }
  if (index == kQueueSlots) {
    env_.log().Line("Unable to add entry to table...");
    return 0;
  }
  DownloadSlot& slot = slots_[index];
  slot.nBytesLoaded.store(0);
  slot.nBytesTotal.store(0);
  CopyTextToField(destPath, slot.szDestPath, sizeof slot.szDestPath);
  CopyTextToField(url, slot.szSourceUrl, sizeof slot.szSourceUrl);
  slot.nQueueId.store(id, std::memory_order_release);  // last: the slot is now occupied
  LogLine(env_.log(), "Adding entry %d) %d - %s - %s", index, id, slot.szDestPath,
          slot.szSourceUrl);

  if (!workerRunning_ && !stopped_) {
    // A worker whose turn has ended no longer needs the lock: joining it
    // here waits only for its last log line.
    if (worker_.joinable()) worker_.join();
    try {
      worker_ = std::thread(&DownloadQueue::DownloadThread, this);
      // The new thread first waits for mutex_, still held here, so it cannot clear workerRunning_
      // before this sets it.
      workerRunning_ = true;
    } catch (const std::system_error&) {
      // No thread to be had now; the entry waits for the next add.
    }
  }
  return 1;
}

int DownloadQueue::getQueueId(int index) const {
  return InTable(index) ? slots_[index].nQueueId.load(std::memory_order_acquire) : 0;
}

int DownloadQueue::getQueueBytesLoaded(int index) const {
  if (!InTable(index)) return 0;
  const DownloadSlot& slot = slots_[index];
  const std::int32_t total = slot.nBytesTotal.load();
  const std::int32_t loaded = slot.nBytesLoaded.load();
  if (total < 0) return -1;
  if (total == 0) {
    LogLine(env_.log(), "GetBytesLoaded %d  %d", 0, loaded);
    return 0;
  }
  LogLine(env_.log(), "GetBytesLoaded %d  %d  %d", total, loaded,
          BytesLoadedPercent(total, loaded));
  // The fetch may have moved on since: the answer is taken afresh.
  return BytesLoadedPercent(slot.nBytesTotal.load(), slot.nBytesLoaded.load());
}

int DownloadQueue::getActiveQueueIndex() const { return nActiveDownload.load(); }

void DownloadQueue::cancelQueueItem(int index) {
  if (!InTable(index)) return;
  MutexLock lock(mutex_);
  if (index == nActiveDownload.load()) {
    bCancelDownload.store(true);
  } else {
    slots_[index].nQueueId.store(0);
  }
}

void DownloadQueue::Stop() {
  std::thread worker;
  {
    MutexLock lock(mutex_);
    stopped_ = true;
    worker = std::move(worker_);
  }
  client_.Abort();
  // Joined without the lock, which the worker needs to finish its turn.
  if (worker.joinable()) worker.join();
}

bool DownloadQueue::WorkerRunning() const {
  MutexLock lock(mutex_);
  return workerRunning_;
}

// Call with mutex_ held. The lowest slot wins, not the oldest entry. workerRunning_ is cleared
// under the same lock as the scan, so an add is either found here or sees the flag down and starts
// a new worker.
int DownloadQueue::NextSlotLocked() {
  nActiveDownload.store(kQueueSlots);
  // A cancel that its fetch did not take up is meant for no other.
  bCancelDownload.store(false);
  if (!stopped_) {
    for (int i = 0; i < kQueueSlots; ++i) {
      if (slots_[i].nQueueId.load(std::memory_order_acquire) != 0) {
        nActiveDownload.store(i);
        return i;
      }
    }
  }
  workerRunning_ = false;
  return kQueueSlots;
}

void DownloadQueue::DownloadThread() {
  int index;
  {
    MutexLock lock(mutex_);
    index = NextSlotLocked();
  }
  while (index != kQueueSlots) {
    DownloadSlot& slot = slots_[index];
    const std::int32_t id = slot.nQueueId.load();
    LogLine(env_.log(), "DLT Starting %d) %d - %s", index, id, slot.szDestPath);
    // Runs without the lock: the slot's texts stay put because its id is nonzero until the fetch
    // ends and adds take only free slots.
    const bool ok = FetchToFile(env_, client_, slot.szSourceUrl, slot.szDestPath, slot.nBytesTotal,
                                slot.nBytesLoaded, bCancelDownload);
    LogLine(env_.log(), "Download %s for %d) %d - %s", ok ? "succedded" : "Failed", index, id,
            slot.szDestPath);
    MutexLock lock(mutex_);
    // Freed before the scan, which would otherwise choose this slot again; a failed fetch is
    // dropped too, not retried.
    slot.nQueueId.store(0);
    index = NextSlotLocked();
  }
  env_.log().Line("Download thread cannot find item to process, exiting...");
}

}  // namespace cv
