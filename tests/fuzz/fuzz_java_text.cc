// Texts from the host of any bytes and length, into fields of any width:
// never an overrun, always terminated, never half a multi-byte character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/text_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t width = in.ConsumeIntegralInRange<std::size_t>(1, 700);
  const std::string text = in.ConsumeRemainingBytesAsString();  // may hold zeros
  std::vector<char> field(width + 16, '\x7f');
  const std::size_t copied = cv::CopyTextToField(text.c_str(), field.data(), width);
  const std::size_t logical = std::strlen(text.c_str());
  if (copied >= width || field[copied] != '\0') std::abort();
  for (std::size_t i = width; i < field.size(); ++i)
    if (field[i] != '\x7f') std::abort();
  if (std::memcmp(field.data(), text.data(), copied) != 0) std::abort();
  if (logical < width && copied != logical) std::abort();
  if (copied > 0 && copied < logical && (static_cast<unsigned char>(text[copied]) & 0xC0) == 0x80)
    std::abort();
  return 0;
}
