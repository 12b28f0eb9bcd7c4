// Entry points that act on the command block. Not built yet.
#include <jni.h>

#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

extern "C" {
void CV_EXPORT(Startup)(JNIEnv*, jobject, jstring) {}
void CV_EXPORT(Shutdown)(JNIEnv*, jobject) {}
void CV_EXPORT(sendCommand)(JNIEnv*, jobject, jint, jint) {}
jint CV_EXPORT(activatePlayer)(JNIEnv*, jobject, jstring, jstring, jint) { return 1; }
void CV_EXPORT(setStatusBit)(JNIEnv*, jobject, jint, jboolean) {}
jint CV_EXPORT(getStatus)(JNIEnv*, jobject) { return 0; }
}
