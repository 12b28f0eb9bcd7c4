// Taking strings from Java into fixed-width buffers.
#pragma once

#include <jni.h>

#include <cstddef>

namespace cv {

// Holds the bytes of one jstring for as long as it lives (GetStringUTFChars /
// ReleaseStringUTFChars). A null jstring, or a fetch that yields null, holds
// the empty text. Never raises a Java exception.
class JavaText {
 public:
  JavaText(JNIEnv* env, jstring text);
  ~JavaText();
  JavaText(const JavaText&) = delete;
  JavaText& operator=(const JavaText&) = delete;

  const char* c_str() const { return bytes_ != nullptr ? bytes_ : ""; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* bytes_;
};

// Copies `text` into `dest` of `width` bytes (width >= 1), always
// terminated. A text that does not fit is cut after the last whole character
// that fits, never inside a multi-byte sequence. Returns the bytes copied.
std::size_t CopyTextToField(const char* text, char* dest, std::size_t width);

// Fetches the jstring and copies it into `dest` at once, releasing the
// fetched bytes before returning.
std::size_t CopyJavaText(JNIEnv* env, jstring text, char* dest, std::size_t width);

}  // namespace cv
