/*
 * Fetches a Java string's bytes and copies them into a fixed-width buffer, with a scoped holder
 * that releases them once the copy is done.
 */
#include "bridge/jni_string.h"

#include <cstring>

namespace cv {

JavaText::JavaText(JNIEnv* env, jstring text) : env_(env), text_(text), bytes_(nullptr) {
  if (env_ != nullptr && text_ != nullptr) bytes_ = env_->GetStringUTFChars(text_, nullptr);
}

JavaText::~JavaText() {
  if (bytes_ != nullptr) env_->ReleaseStringUTFChars(text_, bytes_);
}

std::size_t CopyTextToField(const char* text, char* dest, std::size_t width) {
  if (dest == nullptr || width == 0) return 0;
  if (text == nullptr) text = "";
  // Reads at most width bytes; a result equal to width means the terminator does not fit.
  std::size_t length = strnlen(text, width);
  if (length >= width) {
    // With width 5 and "abc" followed by C3 A9, length starts at 4 and steps back to 3, leaving
    // "abc".
    length = width - 1;
    // Step back while the first byte left out continues a character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(dest, text, length);
  dest[length] = '\0';
  return length;
}

std::size_t CopyJavaText(JNIEnv* env, jstring text, char* dest, std::size_t width) {
  JavaText bytes(env, text);
  return CopyTextToField(bytes.c_str(), dest, width);
}

}  // namespace cv
