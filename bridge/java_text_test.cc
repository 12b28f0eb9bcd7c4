#include "bridge/java_text.h"

#include <gtest/gtest.h>

#include <string>

namespace cv {
namespace {

// What the JVM gets back: UTF-16 with a character beyond U+FFFF as a pair.
TEST(JavaTextTest, Utf16FromUtf8) {
  const struct {
    const char* name;
    const char* text;
    std::u16string units;
  } cases[] = {
      {"ASCII", "Film", u"Film"},
      {"Latin-1", "Caf\xC3\xA9", u"Caf\u00E9"},
      {"CJK", "\xE6\x9D\xB1\xE4\xBA\xAC", u"\u6771\u4EAC"},
      {"beyond U+FFFF", "\xF0\x9F\x8E\xAC!", u"\U0001F3AC!"},
      {"the JVM's own pair", "\xED\xA0\xBC\xED\xBE\xAC!", u"\U0001F3AC!"},
      {"a lone half", "a\xED\xA0\xBC", u"a\uFFFD"},
      {"ill-formed", "a\xFFz", u"a\uFFFDz"},
      {"U+0000 ends it", "a\xC0\x80z", u"a"},
      {"the last scalar value", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"empty", "", u""},
      {"null", nullptr, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16FromUtf8(c.text), c.units);
  }
}

// Every scalar value goes through the encoder and the reader unchanged.
TEST(JavaTextTest, EveryScalarValueReadsBackAsItself) {
  for (char32_t code = 1; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    char bytes[5] = {};
    const std::size_t count = EncodeUtf8(code, bytes);
    ASSERT_EQ(count, code < 0x80 ? 1u : code < 0x800 ? 2u : code < 0x10000 ? 3u : 4u);
    JavaTextReader reader(bytes);
    char32_t back = 0;
    ASSERT_TRUE(reader.Next(&back));
    ASSERT_EQ(back, code);
    ASSERT_FALSE(reader.Next(&back));
  }
}

}  // namespace
}  // namespace cv
