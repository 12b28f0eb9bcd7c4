// Native methods that act on the command block and the library's own state.
#include <cstdint>

#include "bridge/jni_library.h"

extern "C" {

void CV_EXPORT(Startup)(JNIEnv* env, jobject, jstring directory) {
  cv::CallLibrary("Startup", [&](cv::Library& library) {
    char dir[cv::kStoreDirSize];
    // A failed fetch leaves a Java exception pending, so the library is not called and the host
    // sees the exception once the method returns.
    if (cv::JavaStrings(env, "Startup").Copy(directory, dir, sizeof dir)) library.Startup(dir);
  });
}

void CV_EXPORT(Shutdown)(JNIEnv*, jobject) {}

void CV_EXPORT(sendCommand)(JNIEnv*, jobject, jint code, jint arg) {
  cv::CallLibrary("sendCommand", [&](cv::Library& library) { library.SendCommand(code, arg); });
}

jint CV_EXPORT(activatePlayer)(JNIEnv* env, jobject, jstring url, jstring title, jint startPos) {
  return cv::CallLibrary("activatePlayer", jint{0}, [&](cv::Library& library) -> jint {
    char szUrl[cv::kUrlFieldSize];
    char szTitle[cv::kTitleFieldSize];
    cv::JavaStrings strings(env, "activatePlayer");
    // The || stops at the first failure: when the URL's fetch fails, the title is not fetched and
    // 0 goes back.
    if (!strings.Copy(url, szUrl, sizeof szUrl) || !strings.Copy(title, szTitle, sizeof szTitle))
      return 0;
    return library.ActivatePlayer(szUrl, szTitle, startPos);
  });
}

void CV_EXPORT(setStatusBit)(JNIEnv*, jobject, jint mask, jboolean on) {
  cv::CallLibrary("setStatusBit", [&](cv::Library& library) {
    // The cast keeps the bit pattern, so a jint of -2147483648 arrives as 0x80000000; a nonzero
    // jboolean counts as on.
    library.SetStatusBit(static_cast<std::uint32_t>(mask), on != JNI_FALSE);
  });
}

jint CV_EXPORT(getStatus)(JNIEnv*, jobject) { return 0; }

}  // extern "C"
