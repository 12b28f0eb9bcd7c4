// What the readers of the config files share: a file read whole or found
// missing, and the blanks taken off a line's parts.
#include "viewer/core/config_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace cv {
namespace {

TEST(ConfigFile, ReadWholeAnEmptyFileIsThereAMissingOneIsNot) {
  testing::TempDir dir;
  using namespace std::string_literals;
  const std::string bytes = "a = b\r\n# \xc3\xa9\0tail"s;
  ASSERT_TRUE(testing::WriteFile(dir.File("full.conf"), bytes));
  ASSERT_TRUE(testing::WriteFile(dir.File("empty.conf"), ""));
  EXPECT_EQ(ReadConfigFile(dir.File("full.conf")), bytes);
  EXPECT_EQ(ReadConfigFile(dir.File("empty.conf")), std::string());
  EXPECT_EQ(ReadConfigFile(dir.File("absent.conf")), std::nullopt);
  EXPECT_EQ(ReadConfigFile(""), std::nullopt);
}

TEST(ConfigFile, TrimBlanksTakesSpacesTabsAndCarriageReturnsOnlyFromTheEnds) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r", ""},
      {"\t key = value \r", "key = value"},
      {"a b", "a b"},
      {"\nline\v", "\nline\v"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << '"' << c.text << '"';
}

}  // namespace
}  // namespace cv
