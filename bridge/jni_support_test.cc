#include "bridge/jni_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/write_log.h"

namespace cv {
namespace {

// A JNI environment with only the two string functions the library uses;
// every other entry of the table is null, so any other call would crash.
struct FakeStrings {
  std::vector<const char*> fetched;  // what each GetStringUTFChars yields, in turn
  int gets = 0;
  std::vector<const char*> released;
  std::vector<std::u16string> made;  // the units of each NewString
};
FakeStrings* g_strings = nullptr;

const char* JNICALL FakeGet(JNIEnv*, jstring, jboolean* isCopy) {
  if (isCopy != nullptr) *isCopy = JNI_FALSE;
  const int n = g_strings->gets++;
  return n < static_cast<int>(g_strings->fetched.size()) ? g_strings->fetched[n] : "";
}
void JNICALL FakeRelease(JNIEnv*, jstring, const char* bytes) {
  g_strings->released.push_back(bytes);
}
jstring JNICALL FakeNewString(JNIEnv*, const jchar* units, jsize length) {
  g_strings->made.emplace_back(units, units + length);
  return reinterpret_cast<jstring>(&g_strings->made.back());
}

std::vector<std::string> LogLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line.size() >= 15 ? line.substr(15) : line);
  return lines;
}

class JniSupportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/cv_jni_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    log_ = dir_ + "/CinevoViewerJNI.txt";
    SetLogFileName(log_.c_str());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  JniSupportTest() {
    functions_.GetStringUTFChars = FakeGet;
    functions_.ReleaseStringUTFChars = FakeRelease;
    functions_.NewString = FakeNewString;
    env_.functions = &functions_;
    g_strings = &strings_;
  }
  ~JniSupportTest() override { g_strings = nullptr; }

  jstring Some(int n) { return reinterpret_cast<jstring>(&strings_.fetched + n); }

  static inline std::string dir_;
  static inline std::string log_;
  JNINativeInterface_ functions_{};
  JNIEnv env_{};
  FakeStrings strings_;
};

TEST_F(JniSupportTest, EachStringIsFetchedCopiedAndReleasedInTurn) {
  const char url[] = "http://media/clip.mp4";
  const char title[] = "Clip";
  strings_.fetched = {url, title};
  char a[10], b[10], c[10] = "old";
  JavaStrings strings(&env_, "activatePlayer");
  EXPECT_TRUE(strings.Copy(Some(0), a, sizeof a));
  EXPECT_TRUE(strings.Copy(nullptr, c, sizeof c));  // a null reference: empty, not fetched
  EXPECT_TRUE(strings.Copy(Some(1), b, sizeof b));
  EXPECT_STREQ(a, "http://me");
  EXPECT_STREQ(b, "Clip");
  EXPECT_STREQ(c, "");
  EXPECT_EQ(strings_.gets, 2);
  EXPECT_EQ(strings_.released, (std::vector<const char*>{url, title}));
}

// The JVM hands over modified UTF-8; the fields get standard UTF-8.
TEST_F(JniSupportTest, TheJvmsModifiedUtf8BecomesStandardUtf8) {
  const struct {
    const char* name;
    const char* fetched;
    std::size_t width;
    std::string stored;
  } cases[] = {
      {"a pair of halves", "Film \xED\xA0\xBC\xED\xBE\xAC", 16, "Film \xF0\x9F\x8E\xAC"},
      {"U+0000 ends the text", "ab\xC0\x80xy", 16, "ab"},
      {"a lone half", "a\xED\xA0\xBC", 16, "a\xEF\xBF\xBD"},
      {"a pair across the cut", "abcd\xED\xA0\xBC\xED\xBE\xAC", 8, "abcd"},
  };
  for (const auto& c : cases) strings_.fetched.push_back(c.fetched);
  JavaStrings strings(&env_, "activatePlayer");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    char field[16];
    EXPECT_TRUE(strings.Copy(Some(static_cast<int>(i)), field, cases[i].width));
    EXPECT_EQ(std::string(field), cases[i].stored);
  }
  EXPECT_EQ(strings_.released.size(), std::size(cases));
}

// Strings back to the JVM are made from UTF-16 (NewStringUTF is not in the
// fake's table).
TEST_F(JniSupportTest, AStringBackIsMadeFromUtf16) {
  EXPECT_NE(NewJavaString(&env_, "Film \xF0\x9F\x8E\xAC \xE6\x9D\xB1"), nullptr);
  EXPECT_NE(NewJavaString(&env_, ""), nullptr);
  EXPECT_EQ(strings_.made, (std::vector<std::u16string>{u"Film \U0001F3AC \u6771", u""}));
}

// A fetch that yields null leaves an OutOfMemoryError pending: no further
// JNI call of any kind, one log line, and the method gives up.
TEST_F(JniSupportTest, NoJniCallAfterAFetchYieldsNull) {
  strings_.fetched = {"1234", nullptr, "never"};
  const std::size_t mark = LogLines(log_).size();
  char id[16], title[16] = "old", extra[16] = "old";
  JavaStrings strings(&env_, "SetStartPos");
  EXPECT_TRUE(strings.Copy(Some(0), id, sizeof id));
  EXPECT_FALSE(strings.Copy(Some(1), title, sizeof title));
  EXPECT_FALSE(strings.Copy(Some(2), extra, sizeof extra));
  EXPECT_FALSE(strings.Copy(nullptr, extra, sizeof extra));
  EXPECT_EQ(strings_.gets, 2);
  EXPECT_EQ(strings_.released.size(), 1u);  // only the first; nothing to release for the null
  EXPECT_STREQ(extra, "old");
  const std::vector<std::string> lines = LogLines(log_);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(mark), lines.end()),
            std::vector<std::string>{"SetStartPos failed: no memory for a string"});
}

// No exception leaves a native method: each kind becomes one log line and
// the method's neutral result.
TEST_F(JniSupportTest, EnterTurnsEveryExceptionIntoTheNeutralResult) {
  const std::size_t mark = LogLines(log_).size();
  EXPECT_EQ(Enter("getStartPos", 0, []() -> int { throw std::bad_alloc(); }), 0);
  EXPECT_EQ(Enter("getActiveQueueIndex", 20, []() -> int { throw std::runtime_error("boom"); }),
            20);
  EXPECT_EQ(Enter("getStartPosTitle", static_cast<jstring>(nullptr), []() -> jstring { throw 42; }),
            nullptr);
  bool ran = false;
  Enter("Startup", [&] {
    ran = true;
    throw std::length_error("too long");
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(Enter("getQueueId", 0, [] { return 7; }), 7);  // no failure: the body's result
  static_assert(noexcept(Enter("x", 0, []() -> int { throw 1; })));

  const std::vector<std::string> lines = LogLines(log_);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(mark), lines.end()),
            (std::vector<std::string>{
                "getStartPos failed: std::bad_alloc", "getActiveQueueIndex failed: boom",
                "getStartPosTitle failed: unknown exception", "Startup failed: too long"}));
}

}  // namespace
}  // namespace cv
