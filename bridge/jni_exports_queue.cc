// Download-queue native methods: thin calls into the library's queue.
#include "bridge/jni_library.h"

extern "C" {

jint CV_EXPORT(QueueForDownload)(JNIEnv* env, jobject, jstring url, jstring id, jstring destPath) {
  return cv::CallLibrary("QueueForDownload", jint{0}, [&](cv::Library& library) -> jint {
    char szUrl[cv::kQueueUrlSize];
    char szId[cv::kIdTextSize];
    char szDest[cv::kQueueDestSize];
    cv::JavaStrings strings(env, "QueueForDownload");
    // Fetched in argument order; the first failure skips the rest, so the queue is not called with
    // a partly filled set of texts.
    if (!strings.Copy(url, szUrl, sizeof szUrl) || !strings.Copy(id, szId, sizeof szId) ||
        !strings.Copy(destPath, szDest, sizeof szDest)) {
      return 0;
    }
    // The three buffers end with this call, so the pointers are good only until it returns.
    return library.queue().QueueForDownload(szUrl, szId, szDest);
  });
}

jint CV_EXPORT(getQueueId)(JNIEnv*, jobject, jint index) {
  return cv::CallLibrary("getQueueId", jint{0}, [&](cv::Library& library) -> jint {
    return library.queue().getQueueId(index);
  });
}

jint CV_EXPORT(getQueueBytesLoaded)(JNIEnv*, jobject, jint index) {
  return cv::CallLibrary("getQueueBytesLoaded", jint{0}, [&](cv::Library& library) -> jint {
    return library.queue().getQueueBytesLoaded(index);
  });
}

jint CV_EXPORT(getActiveQueueIndex)(JNIEnv*, jobject) {
  // A missing library or an exception gives kQueueSlots here, not the 0 used above, so that
  // failure does not read as index 0.
  return cv::CallLibrary(
      "getActiveQueueIndex", jint{cv::kQueueSlots},
      [&](cv::Library& library) -> jint { return library.queue().getActiveQueueIndex(); });
}

void CV_EXPORT(cancelQueueItem)(JNIEnv*, jobject, jint index) {
  // The void form of CallLibrary has no neutral result: with no library loaded, the request is
  // dropped without a log line.
  cv::CallLibrary("cancelQueueItem",
                  [&](cv::Library& library) { library.queue().cancelQueueItem(index); });
}

}  // extern "C"
