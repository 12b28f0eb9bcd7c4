// Download-queue entry points. Not built yet: answers as "queue empty".
#include <jni.h>

#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

extern "C" {
jint CV_EXPORT(QueueForDownload)(JNIEnv*, jobject, jstring, jstring, jstring) { return 0; }
jint CV_EXPORT(getQueueId)(JNIEnv*, jobject, jint) { return 0; }
jint CV_EXPORT(getQueueBytesLoaded)(JNIEnv*, jobject, jint) { return 0; }
jint CV_EXPORT(getActiveQueueIndex)(JNIEnv*, jobject) { return 20; }
void CV_EXPORT(cancelQueueItem)(JNIEnv*, jobject, jint) {}
}
