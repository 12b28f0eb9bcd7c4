#include "viewer/core/viewer_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace cv {

std::string FieldText(const char* field, std::size_t size) {
  const void* end = std::memchr(field, '\0', size);
  const std::size_t length =
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
  return std::string(field, length);
}

int TruncateSeconds(double seconds) {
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
