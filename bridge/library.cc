/*
 * Ties the host's calls to the objects that do the work: commands, launches and status bits go to
 * the command block, start positions to the store. Start opens the block and then starts the
 * keep-alive thread on it, so block_ is null before Start and stays null when the block is
 * refused. The store directory is read afresh for each store call, so a later Startup counts from
 * the next call on.
 */
#include "bridge/library.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "bridge/block_access.h"
#include "channel/command_block.h"
#include "channel/write_log.h"
#include "platform/display_connection.h"

namespace cv {

std::atomic<Library*> Library::current_{nullptr};

// Members are built in the order the class declares them, so logSink_ and env_ exist before the
// store, and client_ before the queue that refers to it.
Library::Library() : logSink_(&WriteLog), env_(logSink_), store_(env_), queue_(env_, client_) {}

Library* Library::Current() { return current_.load(std::memory_order_acquire); }

// The release pairs with the acquire in Current: a thread that gets the pointer also sees what was
// written to the library before it was published.
void Library::SetCurrent(Library* library) { current_.store(library, std::memory_order_release); }

void Library::Start() {
  SetLogFileName(kLogFileName);
  logSink_.Line("DLL_PROCESS_ATTACH");
  std::string why;
  if (!OpenCommandBlock(BlockOpenRule::kLibrary, &why)) {
    // Not ours to use: the library runs on without a block, and with no
    // block there is nothing to beat or guard.
    logSink_.Line(("OpenCommandBlock refused " + CommandBlockName() + ": " + why).c_str());
    return;
  }
  block_ = CommandBlock();
  // Comes before the keep-alive thread starts, so that thread does not meet the fields as they
  // were before the reset.
  ResetCommandFields(*block_);
  // A host without a display has no panels to guard.
  const char* display = std::getenv("DISPLAY");
  DisplayFactory connect;
  // With DISPLAY unset or empty, connect stays an empty function; the thread is started all the
  // same.
  if (display != nullptr && *display != '\0') connect = [] { return ConnectX11Display(); };
  if (!keepAlive_.Start(env_.clock(), *block_, launch_, std::move(connect),
                        std::chrono::milliseconds(1000), logSink_,
                        display != nullptr ? display : "")) {
    logSink_.Line("KeepAliveThread could not be started");
  }
}

void Library::Startup(const char* directory) { storeDirectory_.Set(directory); }

void Library::SendCommand(std::int32_t code, std::int32_t arg) {
  // Without cv:: the name would find this member, which hides the free function.
  cv::SendCommand(block_, code, arg);
}

std::int32_t Library::ActivatePlayer(const char* url, const char* title, std::int32_t startPos) {
  return cv::ActivatePlayer(block_, launch_, url, title, startPos);
}

void Library::SetStatusBit(std::uint32_t mask, bool on) { cv::SetStatusBit(block_, mask, on); }

std::int32_t Library::GetStartPos(const char* id) {
  return store_.GetStartPos(storeDirectory_.Get().c_str(), id);
}

void Library::GetStartPosTitle(const char* id, char* result) {
  store_.GetStartPosTitle(storeDirectory_.Get().c_str(), id, result);
}

void Library::SetStartPos(const char* id, const char* title, const char* extra) {
  store_.SetStartPos(storeDirectory_.Get().c_str(), id, title, extra);
}

void Library::SavePlayerStartPos(const char* id, const char* title, const char* extra) {
  // The position is passed as a callable, so the store chooses when the block is read.
  store_.SavePlayerStartPos(storeDirectory_.Get().c_str(), id, title, extra,
                            [this] { return BlockStartPos(); });
}

std::int32_t Library::BlockStartPos() const {
  return block_ != nullptr ? LoadField(block_->nStartPos) : 0;
}

}  // namespace cv
