// Texts into fields of fixed width.
#pragma once

#include <cstddef>

namespace cv {

// Copies `text` into `dest` of `width` bytes (width >= 1), always
// terminated. A text that does not fit is cut after the last whole character
// that fits, never inside a multi-byte sequence. A null text is the empty
// one. Returns the bytes copied.
std::size_t CopyTextToField(const char* text, char* dest, std::size_t width);

}  // namespace cv
