// The download queue: 20 slots and one worker thread that fetches the
// occupied slots one after another, lowest index first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/http_client.h"

namespace cv {

inline constexpr int kQueueSlots = 20;  // an index of 20 means "none"

struct DownloadSlot {
  std::atomic<std::int32_t> nQueueId{0};  // 0 marks a free slot
  char szSourceUrl[512] = {};
  char szDestPath[632] = {};
  std::atomic<std::int32_t> nBytesLoaded{0};
  std::atomic<std::int32_t> nBytesTotal{0};  // -1: no size given; 0: not asked yet
};

// Progress in whole per cent: floor(loaded * 100 / total), at most 100; -1
// when the size is unknown (a negative total), 0 before it is known.
int DownloadPercent(std::int32_t total, std::int32_t loaded);

class DownloadQueue {
 public:
  explicit DownloadQueue(HttpClient& client);
  ~DownloadQueue();  // stops the worker
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // 1 when the entry was added, 0 when not.
  int QueueForDownload(const char* url, const char* idText, const char* destPath);
  int getQueueId(int index) const;
  int getQueueBytesLoaded(int index) const;
  int getActiveQueueIndex() const;
  void cancelQueueItem(int index);

  // Ends the running fetch, waits for the worker and never starts another.
  // Entries can still be added; they wait. Not to be called by the worker.
  void Stop();

  // True while a worker thread is at work (for tests).
  bool WorkerRunning() const;

 private:
  void DownloadThread();
  // Under mutex_: frees nothing, picks the lowest occupied slot, or ends the
  // worker's turn (returns kQueueSlots).
  int NextSlotLocked();

  HttpClient& client_;
  DownloadSlot slots_[kQueueSlots];
  std::atomic<std::int32_t> nActiveDownload{kQueueSlots};
  std::atomic<bool> bCancelDownload{false};

  // Held over each add, each cancel and the worker's search between fetches.
  mutable std::mutex mutex_;
  bool workerRunning_ = false;  // under mutex_
  bool stopped_ = false;        // under mutex_
  std::thread worker_;          // under mutex_; joined before it is replaced
};

// The process-wide queue over libcurl that the native methods use, and its
// stop for the library's unload (also run at process exit).
DownloadQueue& ProcessDownloadQueue();
void StopDownloadQueue();

}  // namespace cv
