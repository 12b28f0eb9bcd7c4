/*
 * Carries strings across the JNI boundary both ways and logs failures of native methods. The first
 * failed fetch sets failed_, which turns away later copies through the same object.
 */
#include "bridge/jni_support.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/java_text.h"
#include "bridge/text_field.h"
#include "channel/write_log.h"

namespace cv {

void LogEntryFailure(const char* method, const char* what) noexcept {
  // An exception leaving this noexcept function would end the process, so a failing log write is
  // swallowed.
  try {
    char line[256];
    std::snprintf(line, sizeof line, "%s failed: %s", method, what != nullptr ? what : "");
    WriteLog(line);
  } catch (...) {
    // Nothing more can be said.
  }
}

bool JavaStrings::Copy(jstring text, char* dest, std::size_t width) {
  if (failed_) return false;
  if (text == nullptr || env_ == nullptr) {
    CopyTextToField("", dest, width);
    return true;
  }
  const char* bytes = env_->GetStringUTFChars(text, nullptr);
  if (bytes == nullptr) {
    failed_ = true;
    LogEntryFailure(method_, "no memory for a string");
    return false;
  }
  CopyTextToField(bytes, dest, width);
  env_->ReleaseStringUTFChars(text, bytes);
  return true;
}

jstring NewJavaString(JNIEnv* env, const char* text) {
  const std::u16string units = Utf16FromUtf8(text);
  const std::vector<jchar> chars(units.begin(), units.end());
  // data() of an empty vector may be null, so an empty text passes the address of a real unit with
  // length 0.
  const jchar none = 0;
  return env->NewString(chars.empty() ? &none : chars.data(), static_cast<jsize>(chars.size()));
}

}  // namespace cv
