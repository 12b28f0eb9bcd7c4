// Download-queue entry points: thin calls into the process-wide queue.
#include <jni.h>

#include <atomic>

#include "bridge/download_queue.h"
#include "bridge/jni_string.h"
#include "platform/curl_http_client.h"

namespace cv {
namespace {

struct ProcessQueue {
  CurlHttpClient client;
  DownloadQueue queue{client};  // destroyed first: its worker is stopped before the client goes
};

std::atomic<bool> g_created{false};

ProcessQueue& Instance() {
  static ProcessQueue instance;
  g_created.store(true);
  return instance;
}

}  // namespace

DownloadQueue& ProcessDownloadQueue() { return Instance().queue; }

void StopDownloadQueue() {
  if (g_created.load()) Instance().queue.Stop();
}

}  // namespace cv

#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

extern "C" {

jint CV_EXPORT(QueueForDownload)(JNIEnv* env, jobject, jstring url, jstring id, jstring destPath) {
  char szUrl[512];
  char szId[16];
  char szDest[512];
  cv::CopyJavaText(env, url, szUrl, sizeof szUrl);
  cv::CopyJavaText(env, id, szId, sizeof szId);
  cv::CopyJavaText(env, destPath, szDest, sizeof szDest);
  return cv::ProcessDownloadQueue().QueueForDownload(szUrl, szId, szDest);
}

jint CV_EXPORT(getQueueId)(JNIEnv*, jobject, jint index) {
  return cv::ProcessDownloadQueue().getQueueId(index);
}

jint CV_EXPORT(getQueueBytesLoaded)(JNIEnv*, jobject, jint index) {
  return cv::ProcessDownloadQueue().getQueueBytesLoaded(index);
}

jint CV_EXPORT(getActiveQueueIndex)(JNIEnv*, jobject) {
  return cv::ProcessDownloadQueue().getActiveQueueIndex();
}

void CV_EXPORT(cancelQueueItem)(JNIEnv*, jobject, jint index) {
  cv::ProcessDownloadQueue().cancelQueueItem(index);
}

}  // extern "C"
