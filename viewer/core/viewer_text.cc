/*
 * Copies text out of bounded fields and turns player seconds into an int, keeping both within
 * their limits.
 */
#include "viewer/core/viewer_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "channel/command_block_format.h"

namespace cv {

std::string FieldText(const char* field, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const char byte = LoadTextByte(field[i]);
    if (byte == '\0') break;
    text.push_back(byte);
  }
  return text;
}

int TruncateSeconds(double seconds) {
  // NaN would fail both range comparisons below and reach the cast, which is undefined for it.
  if (std::isnan(seconds)) return 0;
  const double whole = std::trunc(seconds);
  if (whole >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (whole <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(whole);
}

}  // namespace cv
