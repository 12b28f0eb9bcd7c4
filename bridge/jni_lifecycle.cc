// Load and unload of the library by the host's JVM. JNI_OnLoad runs before
// any native method can be called: it makes the Library, which writes the
// first log line, maps the command block and starts the keep-alive thread.
// Nothing of this runs from a load-time constructor (that would run under
// the dynamic loader's lock).
#include "bridge/jni_library.h"
#include "channel/write_log.h"

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  cv::SetLogFileName(cv::Library::kLogFileName);
  cv::Enter("JNI_OnLoad", [] {
    if (cv::Library::Current() != nullptr) return;
    auto* library = new cv::Library;
    cv::Library::SetCurrent(library);
    library->Start();
  });
  return JNI_VERSION_1_8;
}

// The library's code is about to go away: no thread of ours may outlive it.
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
  cv::Enter("JNI_OnUnload", [] {
    cv::Library* library = cv::Library::Current();
    cv::Library::SetCurrent(nullptr);
    delete library;
  });
}

}  // extern "C"
