#include "bridge/text_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace cv {
namespace {

struct CutCase {
  const char* name;
  std::string text;
  std::size_t width;
  std::string stored;
};

// é is 2 bytes, € 3, 😀 4 in UTF-8; the JVM's modified UTF-8 gives 😀 as two
// 3-byte surrogate halves (ED A0 BD, ED B8 80).
const std::string kEuro = "\xE2\x82\xAC";
const std::string kGrin = "\xF0\x9F\x98\x80";
const std::string kGrinModified = "\xED\xA0\xBD\xED\xB8\x80";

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
    {"cut between surrogate halves", "a" + kGrinModified, 6, "a\xED\xA0\xBD"},
    {"cut inside the second half", "a" + kGrinModified, 7, "a\xED\xA0\xBD"},
    {"only continuation bytes", std::string(10, '\x80'), 4, ""},
};

TEST(CopyTextToFieldTest, CutsAtAWholeCharacterAndNeverOverruns) {
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(c.name);
    std::vector<char> buffer(c.width + 8, '\x5A');
    const std::size_t copied = CopyTextToField(c.text.c_str(), buffer.data(), c.width);
    EXPECT_EQ(std::string(buffer.data()), c.stored);
    EXPECT_EQ(copied, c.stored.size());
    for (std::size_t i = c.width; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x5A') << i;
  }
}

TEST(CopyTextToFieldTest, NullTextIsEmptyAndNoRoomIsNoWrite) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  EXPECT_EQ(CopyTextToField(nullptr, field, sizeof field), 0u);
  EXPECT_EQ(field[0], '\0');
  field[0] = 'x';
  EXPECT_EQ(CopyTextToField("abc", field, 0), 0u);
  EXPECT_EQ(field[0], 'x');
  EXPECT_EQ(CopyTextToField("abc", nullptr, 8), 0u);
}

}  // namespace
}  // namespace cv
