/*
 * Reads a text one character at a time, encodes each as UTF-8 and stores it whole or stops; the
 * form without a size passes SIZE_MAX, leaving the end to the text itself.
 */
#include "bridge/text_field.h"

#include <cstdint>

#include "bridge/java_text.h"
#include "channel/command_block_format.h"

namespace cv {

std::size_t CopyTextToField(const char* text, char* dest, std::size_t width) {
  return CopyTextToField(text, SIZE_MAX, dest, width);
}

std::size_t CopyTextToField(const char* text, std::size_t size, char* dest, std::size_t width) {
  if (dest == nullptr || width == 0) return 0;
  std::size_t length = 0;
  JavaTextReader reader(text, size);
  char bytes[4];
  for (char32_t code; reader.Next(&code);) {
    const std::size_t count = EncodeUtf8(code, bytes);
    // The room left before the terminator: width 5 with "abc" stored leaves 1, so a two-byte
    // character ends the copy.
    if (count > width - 1 - length) break;
    for (std::size_t i = 0; i < count; ++i) StoreTextByte(dest[length + i], bytes[i]);
    length += count;
  }
  StoreTextByte(dest[length], '\0');
  return length;
}

}  // namespace cv
