// What every native method shares: its exported name, the one entry that
// lets no C++ exception out, the taking of the host's strings into fields
// of fixed width, and the making of the strings it gets back. Past this
// boundary every text is standard UTF-8.
#pragma once

#include <jni.h>

#include <cstddef>
#include <exception>
#include <new>

// The JNI short name of a native method of the host class.
#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

namespace cv {

// Widths of the buffers the host's strings are taken into (text bytes and
// the terminator).
inline constexpr std::size_t kIdTextSize = 16;
inline constexpr std::size_t kExtraTextSize = 16;
inline constexpr std::size_t kQueueUrlSize = 512;
inline constexpr std::size_t kQueueDestSize = 512;

// Writes "<native method> failed: <what>" to the library's log; never throws.
void LogEntryFailure(const char* method, const char* what) noexcept;

// Runs the body of the native method `method`. No exception leaves: one that
// is thrown is logged in one line and the method returns `neutral`.
template <typename Result, typename Body>
Result Enter(const char* method, Result neutral, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& failure) {
    LogEntryFailure(method, failure.what());
  } catch (...) {
    LogEntryFailure(method, "unknown exception");
  }
  return neutral;
}

template <typename Body>
void Enter(const char* method, Body&& body) noexcept {
  Enter(method, 0, [&body] {
    body();
    return 0;
  });
}

// Takes the strings of one call, one after another, each fetched
// (GetStringUTFChars), copied and released before the next. A null reference
// is the empty text and is not fetched. When a fetch yields null, the JVM has
// an OutOfMemoryError pending: that Copy logs one line for `method`, and it
// and every later one of the call return false without another JNI call; the
// method then returns at once.
class JavaStrings {
 public:
  JavaStrings(JNIEnv* env, const char* method) : env_(env), method_(method) {}

  // Into `dest` of `width` bytes as standard UTF-8 (CopyTextToField): the
  // JVM's modified UTF-8 converted, an unpaired surrogate as U+FFFD, ended
  // at U+0000, cut at a whole character when too long.
  bool Copy(jstring text, char* dest, std::size_t width);

 private:
  JNIEnv* env_;
  const char* method_;
  bool failed_ = false;
};

// A new Java string of `text` (standard UTF-8), made from its UTF-16 code
// units (NewString). Null when the JVM has no memory for it; an
// OutOfMemoryError is then pending.
jstring NewJavaString(JNIEnv* env, const char* text);

}  // namespace cv
