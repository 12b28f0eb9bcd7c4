/*
 * Checks the record functions against literal bytes and texts: the file form, the key parser, the
 * composing of records and the reading of stored titles. Most cases sit in tables at or just
 * beside a limit, such as 8 extra bytes, 119 title bytes or the 32-bit range. Buffers are filled
 * with a known letter beforehand, so a byte written or left alone by mistake shows up.
 */
#include "bridge/start_pos_record.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(StartPosRecord, EncodesLittleEndianAtFixedOffsets) {
  StartPosRecord record{};
  // Four different bytes, so a wrong byte order cannot pass unnoticed; the -2 below does the same
  // for the sign.
  record.nTitleId = 0x01020304;
  record.nStartPos = -2;
  std::memcpy(record.szExtra, "ABCDEFGH", 8);
  // Fills all 124 bytes without a terminator, so bytes 16 and 139, the field's first and last in
  // the file, must both be 'T'.
  std::memset(record.szTitle, 'T', sizeof record.szTitle);
  RecordBytes bytes;
  EncodeRecord(record, bytes);
  const unsigned char head[16] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                  'A',  'B',  'C',  'D',  'E',  'F',  'G',  'H'};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
  EXPECT_EQ(bytes[16], 'T');
  EXPECT_EQ(bytes[139], 'T');

  StartPosRecord back{};
  DecodeRecord(bytes, &back);
  // The whole struct can be compared because it has no padding: 4 + 4 + 8 + 124 = 140.
  EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
}

// "- 5" gives 0 because a digit must follow the sign directly, and "0x1F" gives 0 because base 10
// stops at the x. The longest texts overflow even a 64-bit long, so there strtol saturates before
// the 32-bit clamp is reached.
TEST(StartPosRecord, KeyReadsLikeAtolAndClampsBeyond32Bits) {
  const struct {
    const char* text;
    std::int32_t key;
  } cases[] = {
      {"123", 123},
      {"  \t\n-42abc", -42},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"0x1F", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"999999999999999", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    // Streaming a null char pointer is undefined, hence the stand-by text for the null case.
    EXPECT_EQ(StartPosKey(c.text), c.key) << (c.text ? c.text : "(null)");
  }
}

TEST(StartPosRecord, ComposeKeepsEightExtraBytesAndCutsTheTitle) {
  // What extra "e" leaves in a field full of 'x': the letter, a terminator and six old bytes. The
  // explicit length keeps the embedded zero from ending the string.
  const std::string kept = std::string("e\0xxxxxx", 8);
  const struct {
    std::string extra;
    std::string title;
    std::string storedExtra;  // all 8 bytes of the field
    std::string storedTitle;
  } cases[] = {
      // 7 bytes: terminator inside the field, last byte left as it was ('x').
      {"1234567", "Film", std::string("1234567\0", 8), "Film"},
      // 8 and more: exactly 8 text bytes, no terminator.
      {"12345678", "Film", "12345678", "Film"},
      {"123456789012345", "Film", "12345678", "Film"},
      {"", "", std::string("\0xxxxxxx", 8), ""},
      // The 8 bytes end between whole characters.
      {"12345\xC3\xA9", "Film", std::string("12345\xC3\xA9\0", 8), "Film"},
      {"123456\xC3\xA9", "Film", "123456\xC3\xA9", "Film"},
      {"1234567\xC3\xA9", "Film", std::string("1234567\0", 8), "Film"},
      {"12345\xF0\x9F\x8E\xAC", "Film", std::string("12345\0xx", 8), "Film"},
      // 119 bytes fit, 120 are cut to 119, a two-byte character is not split.
      {"e", std::string(119, 'a'), kept, std::string(119, 'a')},
      {"e", std::string(200, 'b'), kept, std::string(119, 'b')},
      {"e", std::string(118, 'c') + "\xC3\xA9", kept, std::string(118, 'c')},
  };
  // In "1234567" plus a two-byte character, that character would need bytes 8 and 9, so it is
  // dropped and a terminator takes byte 8. A four-byte character after "12345" would also end at
  // byte 9, which leaves 5 text bytes, a terminator and two old ones.
  for (const auto& c : cases) {
    StartPosRecord record;
    std::memset(&record, 'x', sizeof record);
    ComposeRecord(&record, 5, 77, c.title.c_str(), c.extra.c_str());
    EXPECT_EQ(record.nTitleId, 5);
    EXPECT_EQ(record.nStartPos, 77);
    EXPECT_EQ(std::string(record.szExtra, 8), c.storedExtra) << c.extra;
    EXPECT_EQ(std::string(record.szTitle), c.storedTitle) << c.title;
    // Behind the title's terminator the earlier bytes stay.
    EXPECT_EQ(record.szTitle[sizeof record.szTitle - 1], 'x');
  }

  StartPosRecord record;
  std::memset(&record, 'x', sizeof record);
  // Null texts must still write a terminator over the 'x' in both fields.
  ComposeRecord(&record, 1, 2, nullptr, nullptr);
  EXPECT_EQ(record.szExtra[0], '\0');
  EXPECT_EQ(record.szTitle[0], '\0');
}

std::string Times(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Titles as this version writes them, as earlier ones wrote them (the JVM's
// modified UTF-8), and as a file from elsewhere may hold them.
TEST(StartPosRecord, StoredTitleComesBackAsStandardUtf8CutTo119Bytes) {
  const std::string clapper = "\xF0\x9F\x8E\xAC";  // U+1F3AC
  const std::string clapperHigh = "\xED\xA0\xBC";  // its pair in modified UTF-8
  // U+1F3AC is the surrogate pair D83C DFAC; each half takes three bytes here, so the character
  // needs six bytes instead of four.
  const std::string clapperPair = clapperHigh + "\xED\xBE\xAC";
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";  // the same in both forms
  const struct {
    const char* name;
    std::string field;  // up to 124 bytes; unterminated when all 124 are given
    std::string title;
  } cases[] = {
      {"short", "Short", "Short"},
      {"124 bytes, no terminator", std::string(124, 'z'), std::string(119, 'z')},
      {"written now", "Film " + clapper + " " + tokyo, "Film " + clapper + " " + tokyo},
      {"written before", "Film " + clapperPair + " " + tokyo, "Film " + clapper + " " + tokyo},
      {"written before, 119 bytes", std::string(113, 't') + clapperPair,
       std::string(113, 't') + clapper},
      {"written before, cut between the halves", std::string(116, 't') + clapperHigh,
       std::string(116, 't')},
      {"a lone half inside", "a" + clapperHigh + "z", "a\xEF\xBF\xBDz"},
      {"U+0000 written before", "ab\xC0\x80xy", "ab"},
      {"foreign, 124 bytes of pairs", Times(clapperPair, 20) + "abcd", Times(clapper, 20) + "abcd"},
  };
  // 113 letters and a pair fill 119 stored bytes and come back as 117. Twenty pairs and "abcd"
  // fill 124 and come back as 84, so the limit of 119 must apply to the converted text, not to the
  // stored bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.field.size(), kRecordTitleSize);
    // The zeroed record supplies the terminator for shorter fields; one of 124 bytes gets none.
    StartPosRecord record{};
    std::memcpy(record.szTitle, c.field.data(), c.field.size());
    // Four spare bytes behind the 120 the function may use: result[120] must still be '#'
    // afterwards.
    char result[kTitleBufferSize + 4];
    std::memset(result, '#', sizeof result);
    CopyStoredTitle(record, result);
    EXPECT_EQ(std::string(result), c.title);
    EXPECT_EQ(result[kTitleBufferSize], '#');
  }
}

}  // namespace
}  // namespace cv
