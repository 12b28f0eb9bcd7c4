// Start-position entry points. Not built yet: answers as "nothing stored".
#include <jni.h>

#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

extern "C" {
jint CV_EXPORT(getStartPos)(JNIEnv*, jobject, jstring) { return 0; }
jstring CV_EXPORT(getStartPosTitle)(JNIEnv*, jobject, jstring) { return nullptr; }
void CV_EXPORT(SetStartPos)(JNIEnv*, jobject, jstring, jstring, jint, jstring) {}
void CV_EXPORT(SavePlayerStartPos)(JNIEnv*, jobject, jstring, jstring, jstring) {}
}
