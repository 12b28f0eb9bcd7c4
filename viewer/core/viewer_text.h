// Small text and number helpers of the viewer: the block's text fields read
// within their bounds and the truncation of player seconds to whole ones;
// printf-style formatting (FormatText) comes from platform/text_format.h.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text_format.h"

namespace cv {

// A text field of the shared block, up to its terminator or the end of the
// field, whichever comes first (the other process may have left none).
std::string FieldText(const char* field, std::size_t size);

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Seconds truncated toward zero to an int; NaN gives 0, values beyond the
// int range give its nearest end.
int TruncateSeconds(double seconds);

}  // namespace cv
