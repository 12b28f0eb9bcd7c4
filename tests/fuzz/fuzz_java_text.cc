// Texts from the host of any bytes and length, into fields of any width:
// never an overrun, always terminated, always standard UTF-8, never half a
// character; a text that already is standard UTF-8 keeps its bytes up to
// the cut. The bounded form never reads past its size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/java_text.h"
#include "bridge/testing/utf8_check.h"
#include "bridge/text_field.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The field holds well-formed standard UTF-8, terminated within `width`,
// nothing written behind it; the UTF-16 form reads back to the same bytes.
std::string CheckField(const std::vector<char>& field, std::size_t width, std::size_t copied) {
  Check(copied < width && field[copied] == '\0');
  for (std::size_t i = width; i < field.size(); ++i) Check(field[i] == '\x7f');
  const std::string stored(field.data(), copied);
  Check(stored.find('\0') == std::string::npos && cv::IsStandardUtf8(stored));
  const std::u16string units = cv::Utf16FromUtf8(stored.c_str());
  std::string again;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    char bytes[4];
    again.append(bytes, cv::EncodeUtf8(code, bytes));
  }
  Check(again == stored);
  return stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t width = in.ConsumeIntegralInRange<std::size_t>(1, 700);
  const std::size_t bound = in.ConsumeIntegralInRange<std::size_t>(0, 700);
  const std::string text = in.ConsumeRemainingBytesAsString();  // may hold zeros
  std::vector<char> field(width + 16, '\x7f');

  const std::size_t copied = cv::CopyTextToField(text.c_str(), field.data(), width);
  const std::string stored = CheckField(field, width, copied);
  const std::string logical = text.c_str();
  if (cv::IsStandardUtf8(logical)) {
    Check(logical.compare(0, copied, stored) == 0);
    if (copied < logical.size())
      Check(copied + cv::WellFormedLength(std::string_view(logical).substr(copied)) >= width);
  }

  // The same bytes as an unterminated field of `bound` bytes, alone on the heap.
  const std::size_t fieldSize = std::min(bound, text.size());
  std::unique_ptr<char[]> bounded(new char[fieldSize == 0 ? 1 : fieldSize]);
  std::memcpy(bounded.get(), text.data(), fieldSize);
  std::vector<char> second(width + 16, '\x7f');
  const std::size_t copiedBounded =
      cv::CopyTextToField(bounded.get(), fieldSize, second.data(), width);
  CheckField(second, width, copiedBounded);
  return 0;
}
