// Load and unload of the library by the host's JVM. JNI_OnLoad runs before
// any native method can be called: it writes the first log line, maps the
// command block and starts the keep-alive thread. Nothing of this runs from
// a load-time constructor (that would run under the dynamic loader's lock).
#include <jni.h>

#include <string>

#include "bridge/download_queue.h"
#include "bridge/keep_alive.h"
#include "bridge/library_state.h"
#include "channel/command_block.h"
#include "channel/write_log.h"
#include "platform/window_system.h"

namespace {

// Joined by JNI_OnUnload, or by its destructor at process exit, so the
// thread is never left joinable.
cv::KeepAlive g_keepAlive;

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  cv::WriteLog("DLL_PROCESS_ATTACH");
  std::string why;
  if (!cv::OpenCommandBlock(cv::BlockOpenRule::kLibrary, &why)) {
    // Not ours to use: the library runs on without a block, and with no
    // block there is nothing to beat or guard.
    cv::WriteLog(("OpenCommandBlock refused " + cv::CommandBlockName() + ": " + why).c_str());
    return JNI_VERSION_1_8;
  }
  cv::ViewerCommandBlock* block = cv::CommandBlock();
  cv::ResetCommandFields(*block);
  if (!g_keepAlive.Start(*block, cv::Launch(), [] { return cv::CreateX11WindowSystem(); })) {
    cv::WriteLog("KeepAliveThread could not be started");
  }
  return JNI_VERSION_1_8;
}

// The library's code is about to go away: no thread of ours may outlive it.
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
  cv::StopDownloadQueue();
  g_keepAlive.Stop();
}

}  // extern "C"
