// Texts into fields of fixed width.
#pragma once

#include <cstddef>

namespace cv {

// Copies `text` into `dest` of `width` bytes (width >= 1) as standard UTF-8,
// always terminated. The text is read as JavaTextReader reads it
// (java_text.h): the JVM's modified UTF-8 becomes standard UTF-8, an
// unpaired surrogate half or an ill-formed sequence becomes U+FFFD, and
// U+0000 ends the text. A text that does not fit is cut after the last whole
// character that fits, never inside a multi-byte sequence. A null text is
// the empty one. Returns the bytes copied.
std::size_t CopyTextToField(const char* text, char* dest, std::size_t width);

// The same for a text of at most `size` bytes that need not be terminated
// (a field of a file written elsewhere).
std::size_t CopyTextToField(const char* text, std::size_t size, char* dest, std::size_t width);

}  // namespace cv
