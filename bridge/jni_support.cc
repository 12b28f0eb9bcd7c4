#include "bridge/jni_support.h"

#include <cstdio>

#include "bridge/text_field.h"
#include "channel/write_log.h"

namespace cv {

void LogEntryFailure(const char* method, const char* what) noexcept {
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

}  // namespace cv
