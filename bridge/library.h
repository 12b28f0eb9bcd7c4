// The host bridge library's state in one object: made by JNI_OnLoad,
// destroyed by JNI_OnUnload, and reached by every native method. Plain C++:
// the JNI side (jni_*.cc) only takes the strings and calls in here.
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/download_queue.h"
#include "bridge/keep_alive.h"
#include "bridge/library_state.h"
#include "bridge/start_pos_store.h"
#include "channel/command_block_format.h"
#include "platform/curl_http_client.h"
#include "platform/posix_env.h"

namespace cv {

class Library {
 public:
  // "CinevoViewerJNI.txt", in the host's current directory.
  static constexpr const char* kLogFileName = "CinevoViewerJNI.txt";

  Library();
  // Members go in reverse order: the keep-alive thread and the download
  // worker are stopped and joined before what they use goes away.
  ~Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Writes the first log line, maps the command block and starts the
  // keep-alive thread. Without a block the library runs on without one.
  void Start();

  // The one library of the process, or null outside load and unload.
  static Library* Current();
  static void SetCurrent(Library* library);

  // The native methods, after their strings have been taken.
  void Startup(const char* directory);
  void SendCommand(std::int32_t code, std::int32_t arg);
  std::int32_t ActivatePlayer(const char* url, const char* title, std::int32_t startPos);
  void SetStatusBit(std::uint32_t mask, bool on);
  std::int32_t GetStartPos(const char* id);
  // `result`: kTitleBufferSize bytes; empty when there is no title.
  void GetStartPosTitle(const char* id, char* result);
  void SetStartPos(const char* id, const char* title, const char* extra);
  void SavePlayerStartPos(const char* id, const char* title, const char* extra);
  DownloadQueue& queue() { return queue_; }

 private:
  // nStartPos of the block, 0 while no block is mapped.
  std::int32_t BlockStartPos() const;

  FunctionLogSink logSink_;              // the log file, through WriteLog
  PosixEnv env_;                         // files and clock
  ViewerCommandBlock* block_ = nullptr;  // the block view; set by Start, never unmapped
  LaunchState launch_;
  StoreDirectory storeDirectory_;
  StartPosStore store_;
  CurlHttpClient client_;
  DownloadQueue queue_;
  KeepAlive keepAlive_;  // last: stopped first

  static std::atomic<Library*> current_;
};

}  // namespace cv
