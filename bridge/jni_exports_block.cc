// Entry points that act on the command block and the library's own state.
// Each one fetches its strings and hands over to plain code; nothing here
// raises a Java exception.
#include <jni.h>

#include "bridge/block_access.h"
#include "bridge/jni_string.h"
#include "bridge/library_state.h"
#include "channel/command_block.h"

#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

extern "C" {

void CV_EXPORT(Startup)(JNIEnv* env, jobject, jstring directory) {
  char dir[cv::kStoreDirSize];
  cv::CopyJavaText(env, directory, dir, sizeof dir);
  cv::SetStoreDirectory(dir);
}

void CV_EXPORT(Shutdown)(JNIEnv*, jobject) {}

void CV_EXPORT(sendCommand)(JNIEnv*, jobject, jint code, jint arg) {
  cv::SendCommand(cv::CommandBlock(), code, arg);
}

jint CV_EXPORT(activatePlayer)(JNIEnv* env, jobject, jstring url, jstring title, jint startPos) {
  char szUrl[cv::kUrlFieldSize];
  char szTitle[cv::kTitleFieldSize];
  cv::CopyJavaText(env, url, szUrl, sizeof szUrl);
  cv::CopyJavaText(env, title, szTitle, sizeof szTitle);
  return cv::ActivatePlayer(cv::CommandBlock(), cv::Launch(), szUrl, szTitle, startPos);
}

void CV_EXPORT(setStatusBit)(JNIEnv*, jobject, jint mask, jboolean on) {
  cv::SetStatusBit(cv::CommandBlock(), static_cast<std::uint32_t>(mask), on != JNI_FALSE);
}

jint CV_EXPORT(getStatus)(JNIEnv*, jobject) { return 0; }

}  // extern "C"
