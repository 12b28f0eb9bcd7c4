// The text forms the JVM speaks and the one the system keeps. The JVM hands
// native code its modified UTF-8: a character beyond U+FFFF comes as its two
// UTF-16 surrogate halves, 3 bytes each, and U+0000 as C0 80. It takes texts
// back as UTF-16 (NewString). Inside the system every text is standard UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace cv {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Reads a text character by character, whether it is in standard UTF-8, in
// the JVM's modified UTF-8 or in a mix of the two (start-position records
// written by earlier versions hold the modified form):
//  - two surrogate halves in a row, high then low, are the one character
//    they stand for;
//  - a half without its partner, and every ill-formed sequence (one per
//    maximal part that could have begun a character), reads as U+FFFD;
//  - the text ends at its terminator, at U+0000 (00 or C0 80) as a C string
//    would, or after `size` bytes, whichever comes first.
class JavaTextReader {
 public:
  // A null text is the empty one.
  JavaTextReader(const char* text, std::size_t size);
  explicit JavaTextReader(const char* text);

  // The next character into `code`; false at the end.
  bool Next(char32_t* code);

 private:
  const unsigned char* at_;
  std::size_t left_;
};

// The standard UTF-8 form of `code` (a scalar value) into `out`: 1 to 4
// bytes, their count returned.
std::size_t EncodeUtf8(char32_t code, char* out);

// A text read as JavaTextReader reads it, as UTF-16 code units for the
// JVM's NewString: a character beyond U+FFFF as its two surrogate halves.
std::u16string Utf16FromUtf8(const char* text);

}  // namespace cv
