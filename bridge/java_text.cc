#include "bridge/java_text.h"

#include <cstdint>

namespace cv {
namespace {

constexpr char32_t kHighHalfFirst = 0xD800;
constexpr char32_t kLowHalfFirst = 0xDC00;
constexpr char32_t kLowHalfLast = 0xDFFF;

bool IsHighHalf(char32_t code) { return code >= kHighHalfFirst && code < kLowHalfFirst; }
bool IsLowHalf(char32_t code) { return code >= kLowHalfFirst && code <= kLowHalfLast; }

struct Decoded {
  char32_t code;       // U+FFFD for an ill-formed part
  std::size_t length;  // bytes taken
};

// One sequence at `p` (`n` > 0 bytes, p[0] not zero). Besides standard
// UTF-8 this takes the two forms that only modified UTF-8 has: C0 80 for
// U+0000 and the 3-byte encodings of surrogate halves (ED A0..BF xx), which
// come back as the halves' own values. A terminator is no continuation
// byte, so nothing past it is ever read.
Decoded DecodeOne(const unsigned char* p, std::size_t n) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1};
  if (lead == 0xC0) {
    if (n >= 2 && p[1] == 0x80) return {0, 2};
    return {kReplacementCharacter, 1};
  }
  std::size_t follow = 0;
  char32_t code = 0;
  // The range of the second byte; every later one is 80..BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;  // no overlong form
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {kReplacementCharacter, 1};  // C1, F5..FF, or a stray continuation byte
  }
  for (std::size_t i = 1; i <= follow; ++i) {
    if (i >= n || p[i] < low || p[i] > high) return {kReplacementCharacter, i};
    code = code << 6 | (p[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, follow + 1};
}

}  // namespace

JavaTextReader::JavaTextReader(const char* text, std::size_t size)
    : at_(reinterpret_cast<const unsigned char*>(text)), left_(text != nullptr ? size : 0) {}

JavaTextReader::JavaTextReader(const char* text) : JavaTextReader(text, SIZE_MAX) {}

bool JavaTextReader::Next(char32_t* code) {
  if (left_ == 0 || *at_ == 0) return false;
  Decoded one = DecodeOne(at_, left_);
  if (one.code == 0) {
    left_ = 0;  // U+0000 ends the text
    return false;
  }
  at_ += one.length;
  left_ -= one.length;
  if (IsHighHalf(one.code)) {
    const char32_t high = one.code;
    one.code = kReplacementCharacter;
    if (left_ > 0 && *at_ != 0) {
      const Decoded next = DecodeOne(at_, left_);
      if (IsLowHalf(next.code)) {
        one.code = 0x10000 + ((high - kHighHalfFirst) << 10) + (next.code - kLowHalfFirst);
        at_ += next.length;
        left_ -= next.length;
      }
    }
  } else if (IsLowHalf(one.code)) {
    one.code = kReplacementCharacter;
  }
  *code = one.code;
  return true;
}

std::size_t EncodeUtf8(char32_t code, char* out) {
  auto put = [out](std::size_t i, unsigned bits) { out[i] = static_cast<char>(bits); };
  if (code < 0x80) {
    put(0, code);
    return 1;
  }
  if (code < 0x800) {
    put(0, 0xC0 | code >> 6);
    put(1, 0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    put(0, 0xE0 | code >> 12);
    put(1, 0x80 | (code >> 6 & 0x3F));
    put(2, 0x80 | (code & 0x3F));
    return 3;
  }
  put(0, 0xF0 | code >> 18);
  put(1, 0x80 | (code >> 12 & 0x3F));
  put(2, 0x80 | (code >> 6 & 0x3F));
  put(3, 0x80 | (code & 0x3F));
  return 4;
}

std::u16string Utf16FromUtf8(const char* text) {
  std::u16string units;
  JavaTextReader reader(text);
  for (char32_t code; reader.Next(&code);) {
    if (code < 0x10000) {
      units.push_back(static_cast<char16_t>(code));
    } else {
      units.push_back(static_cast<char16_t>(kHighHalfFirst + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(kLowHalfFirst + ((code - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

}  // namespace cv
