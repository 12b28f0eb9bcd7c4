#include "bridge/text_field.h"

#include <cstring>

namespace cv {

std::size_t CopyTextToField(const char* text, char* dest, std::size_t width) {
  if (dest == nullptr || width == 0) return 0;
  if (text == nullptr) text = "";
  std::size_t length = strnlen(text, width);
  if (length >= width) {
    length = width - 1;
    // Step back while the first byte left out continues a character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(dest, text, length);
  dest[length] = '\0';
  return length;
}

}  // namespace cv
