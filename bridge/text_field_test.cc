/*
 * Runs CopyTextToField over standard, modified and ill-formed UTF-8 and compares both the stored
 * bytes and the returned length. The first table varies the width of the destination for
 * terminated texts; the second varies the size given for a field with more bytes behind it. The
 * last test covers a null text, a null destination and a width of 0.
 */
#include "bridge/text_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace cv {
namespace {

// `width` counts the terminator, `stored` does not: its size is also the length the call must
// return.
struct CutCase {
  const char* name;
  std::string text;
  std::size_t width;
  std::string stored;
};

// é is 2 bytes, € 3, 😀 4 in UTF-8; the JVM's modified UTF-8 gives 😀 as two
// 3-byte surrogate halves (ED A0 BD, ED B8 80) and U+0000 as C0 80.
const std::string kEuro = "\xE2\x82\xAC";
const std::string kGrin = "\xF0\x9F\x98\x80";
const std::string kGrinHigh = "\xED\xA0\xBD";
const std::string kGrinLow = "\xED\xB8\x80";
// Six bytes on the way in, four on the way out, so whether the pair fits is decided by the size of
// kGrin.
const std::string kGrinModified = kGrinHigh + kGrinLow;
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Stands below the strings it uses, because they are built at start-up in the order of their
// declaration. Each width leaves width - 1 bytes for text. In "a pair fits only whole", width 6
// leaves 5: 'a' and the four bytes of kGrin, although the input has 7. In "only continuation
// bytes", width 4 leaves 3, which the first U+FFFD fills, so the other nine find no room. In
// "overlong three-byte form", E0 cannot be followed by 80, so each of the three bytes is replaced
// on its own.
const CutCase kCuts[] = {
    {"fits with the terminator", std::string(254, 'u'), 255, std::string(254, 'u')},
    {"one byte too long", std::string(255, 'u'), 255, std::string(254, 'u')},
    {"much too long", std::string(5000, 't'), 129, std::string(128, 't')},
    {"empty", "", 16, ""},
    {"width 1 holds only the terminator", "abc", 1, ""},
    {"two-byte char fits exactly", "ab\xC3\xA9", 5, "ab\xC3\xA9"},
    {"cut inside a two-byte char", "abc\xC3\xA9", 5, "abc"},
    {"cut inside a three-byte char", "a" + kEuro + kEuro, 6, "a" + kEuro},
    {"cut after the first byte of three", "abcd" + kEuro, 6, "abcd"},
    {"cut inside a four-byte char", "ab" + kGrin, 5, "ab"},
    {"four-byte char fits", "ab" + kGrin, 7, "ab" + kGrin},
    {"CJK passes as it is", "\xE6\x9D\xB1\xE4\xBA\xAC", 16, "\xE6\x9D\xB1\xE4\xBA\xAC"},
    // A four-byte character across the block's cuts (128 and 254 bytes).
    {"four-byte char across the title's cut", std::string(126, 't') + kGrin, 129,
     std::string(126, 't')},
    {"four-byte char ends the title exactly", std::string(124, 't') + kGrin, 129,
     std::string(124, 't') + kGrin},
    {"four-byte char across the URL's cut", std::string(252, 'u') + kGrin, 255,
     std::string(252, 'u')},
    {"modified pair across the title's cut", std::string(126, 't') + kGrinModified, 129,
     std::string(126, 't')},
    {"modified pair across the URL's cut", std::string(251, 'u') + kGrinModified, 255,
     std::string(251, 'u')},
    // The JVM's modified UTF-8 comes out standard.
    {"a pair of halves is one four-byte char", "a" + kGrinModified + "b", 16, "a" + kGrin + "b"},
    {"a pair fits only whole", "a" + kGrinModified, 6, "a" + kGrin},
    {"a pair that does not fit is left out whole", "a" + kGrinModified, 5, "a"},
    {"C0 80 is U+0000 and ends the text", "ab\xC0\x80xy", 16, "ab"},
    {"a lone high half", "a" + kGrinHigh + "b", 16, "a" + kReplacement + "b"},
    {"a lone low half", "a" + kGrinLow + "b", 16, "a" + kReplacement + "b"},
    {"a high half at the end", "a" + kGrinHigh, 16, "a" + kReplacement},
    {"halves in the wrong order", kGrinLow + kGrinHigh, 16, kReplacement + kReplacement},
    {"a high half before a pair", kGrinHigh + kGrinModified, 16, kReplacement + kGrin},
    {"a high half before a four-byte char", kGrinHigh + kGrin, 16, kReplacement + kGrin},
    {"modified and standard mixed", kGrin + kGrinModified, 16, kGrin + kGrin},
    // Ill-formed bytes: one U+FFFD for each maximal part.
    {"only continuation bytes", std::string(10, '\x80'), 4, kReplacement},
    {"stray continuation byte", "a\x80z", 16, "a" + kReplacement + "z"},
    {"truncated three-byte sequence", "\xE2\x82z", 16, kReplacement + "z"},
    {"truncated at the end", "a\xF0\x9F\x98", 16, "a" + kReplacement},
    {"overlong two-byte form", "\xC1\xBF", 16, kReplacement + kReplacement},
    {"overlong three-byte form", "\xE0\x80\xAF", 16, kReplacement + kReplacement + kReplacement},
    {"C0 not followed by 80", "\xC0\xAFz", 16, kReplacement + kReplacement + "z"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", 16,
     kReplacement + kReplacement + kReplacement + kReplacement},
    {"bytes never in UTF-8", "\xFE\xFF", 16, kReplacement + kReplacement},
    {"U+FFFD does not fit in 2 bytes", "\xFF", 3, ""},
};

TEST(CopyTextToFieldTest, StandardUtf8CutAtAWholeCharacterAndNeverOverruns) {
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(c.name);
    // Eight bytes more than the call is told of, to catch a write past the width. No byte starts
    // as zero, so the terminator that ends the string below has to come from the call.
    std::vector<char> buffer(c.width + 8, '\x5A');
    const std::size_t copied = CopyTextToField(c.text.c_str(), buffer.data(), c.width);
    EXPECT_EQ(std::string(buffer.data()), c.stored);
    EXPECT_EQ(copied, c.stored.size());
    for (std::size_t i = c.width; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x5A') << i;
  }
}

// A field of a file need not be terminated: nothing past its size is read,
// not even to complete a pair.
TEST(CopyTextToFieldTest, ABoundedTextEndsAtItsSize) {
  // In "the size cuts a pair", 5 bytes hold "ab" and the high half; the low half lies beyond, so
  // the high one counts as unpaired. In "the size cuts a four-byte char", the two bytes left of it
  // form one truncated sequence and give one U+FFFD, not two. The text with a zero inside needs
  // its length spelled out, or the string would end at "abc".
  const struct {
    const char* name;
    std::string field;
    std::size_t size;
    std::string stored;
  } cases[] = {
      {"unterminated, whole", "abcdefgh", 8, "abcdefgh"},
      {"terminated before the size", std::string("abc\0def", 7), 7, "abc"},
      {"the size cuts a pair", "ab" + kGrinModified, 5, "ab" + kReplacement},
      {"the size cuts a four-byte char", "ab" + kGrin, 4, "ab" + kReplacement},
      {"size 0", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading on past the size would show in the result: "abcdefgh" would be followed by a U+FFFD
    // for the lone low half and then "zz".
    std::string field = c.field + "\xED\xB8\x80zz";  // what lies behind the field
    char dest[32];
    EXPECT_EQ(CopyTextToField(field.data(), c.size, dest, sizeof dest), c.stored.size());
    EXPECT_EQ(std::string(dest), c.stored);
  }
}

TEST(CopyTextToFieldTest, NullTextIsEmptyAndNoRoomIsNoWrite) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  EXPECT_EQ(CopyTextToField(nullptr, field, sizeof field), 0u);
  EXPECT_EQ(field[0], '\0');
  // The call before left a terminator here; with 'x' back in place, a write by the call with width
  // 0 would show.
  field[0] = 'x';
  EXPECT_EQ(CopyTextToField("abc", field, 0), 0u);
  EXPECT_EQ(field[0], 'x');
  EXPECT_EQ(CopyTextToField("abc", nullptr, 8), 0u);
}

}  // namespace
}  // namespace cv
