// The download queue: 20 slots and one worker thread that fetches the
// occupied slots one after another, lowest index first.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/env.h"
#include "platform/http_client.h"
#include "platform/mutex.h"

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
int BytesLoadedPercent(std::int32_t total, std::int32_t loaded);

class DownloadQueue {
 public:
  // Fetches through `client` into the env's files; log lines go to the
  // env's log.
  DownloadQueue(Env& env, HttpClient& client);
  ~DownloadQueue();  // stops the worker
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // 1 when the entry was added, 0 when not.
  int QueueForDownload(const char* url, const char* idText, const char* destPath) EXCLUDES(mutex_);
  int getQueueId(int index) const;
  int getQueueBytesLoaded(int index) const;
  int getActiveQueueIndex() const;
  void cancelQueueItem(int index) EXCLUDES(mutex_);

  // Ends the running fetch, waits for the worker and never starts another.
  // Entries can still be added; they wait. Not to be called by the worker.
  void Stop() EXCLUDES(mutex_);

  // True while a worker thread is at work (for tests).
  bool WorkerRunning() const EXCLUDES(mutex_);

 private:
  void DownloadThread() EXCLUDES(mutex_);
  // Picks the lowest occupied slot, or ends the worker's turn (returns
  // kQueueSlots).
  int NextSlotLocked() REQUIRES(mutex_);

  Env& env_;
  HttpClient& client_;
  // The ids are written under mutex_ (a waiting entry's cancel is a single
  // store); the texts are written under it before the id that publishes
  // them, and read by the worker after it has seen that id.
  DownloadSlot slots_[kQueueSlots];
  std::atomic<std::int32_t> nActiveDownload{kQueueSlots};
  std::atomic<bool> bCancelDownload{false};

  // Held over each add, each cancel and the worker's search between fetches.
  mutable Mutex mutex_;
  bool workerRunning_ GUARDED_BY(mutex_) = false;
  bool stopped_ GUARDED_BY(mutex_) = false;
  std::thread worker_ GUARDED_BY(mutex_);  // joined before it is replaced
};

}  // namespace cv
