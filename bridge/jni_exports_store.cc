// Start-position native methods: the host's texts into buffers of fixed
// width, then one call of the library's store.
#include "bridge/jni_library.h"
#include "bridge/start_pos_record.h"

namespace {

// The three texts of SetStartPos and SavePlayerStartPos.
struct StoreTexts {
  char szId[cv::kIdTextSize];
  char szTitle[cv::kTitleBufferSize];
  char szExtra[cv::kExtraTextSize];

  // Takes id, title and extra text in this order; false when a fetch failed.
  bool Take(JNIEnv* env, const char* method, jstring id, jstring title, jstring extra) {
    cv::JavaStrings strings(env, method);
    return strings.Copy(id, szId, sizeof szId) && strings.Copy(title, szTitle, sizeof szTitle) &&
           strings.Copy(extra, szExtra, sizeof szExtra);
  }
};

}  // namespace

extern "C" {

jint CV_EXPORT(getStartPos)(JNIEnv* env, jobject, jstring id) {
  return cv::CallLibrary("getStartPos", jint{0}, [&](cv::Library& library) -> jint {
    char szId[cv::kIdTextSize];
    if (!cv::JavaStrings(env, "getStartPos").Copy(id, szId, sizeof szId)) return 0;
    return library.GetStartPos(szId);
  });
}

jstring CV_EXPORT(getStartPosTitle)(JNIEnv* env, jobject, jstring id) {
  return cv::CallLibrary(
      "getStartPosTitle", jstring{nullptr}, [&](cv::Library& library) -> jstring {
        char szId[cv::kIdTextSize];
        if (!cv::JavaStrings(env, "getStartPosTitle").Copy(id, szId, sizeof szId)) return nullptr;
        char szTitle[cv::kTitleBufferSize];
        library.GetStartPosTitle(szId, szTitle);
        return szTitle[0] != '\0' ? cv::NewJavaString(env, szTitle) : nullptr;
      });
}

void CV_EXPORT(SetStartPos)(JNIEnv* env, jobject, jstring id, jstring title, jint, jstring extra) {
  cv::CallLibrary("SetStartPos", [&](cv::Library& library) {
    StoreTexts texts;
    if (texts.Take(env, "SetStartPos", id, title, extra)) {
      library.SetStartPos(texts.szId, texts.szTitle, texts.szExtra);
    }
  });
}

void CV_EXPORT(SavePlayerStartPos)(JNIEnv* env, jobject, jstring id, jstring title, jstring extra) {
  cv::CallLibrary("SavePlayerStartPos", [&](cv::Library& library) {
    StoreTexts texts;
    if (texts.Take(env, "SavePlayerStartPos", id, title, extra)) {
      library.SavePlayerStartPos(texts.szId, texts.szTitle, texts.szExtra);
    }
  });
}

}  // extern "C"
