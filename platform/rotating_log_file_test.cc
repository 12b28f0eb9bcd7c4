#include "platform/rotating_log_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/mem_env.h"

namespace cv {
namespace {

constexpr std::int64_t kLimit = 100;

// "line N" padded to 30 bytes with its newline.
std::string Line(int n) {
  std::string line = "line " + std::to_string(n);
  line.resize(29, '.');
  return line + "\n";
}

std::string Lines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += Line(n);
  return text;
}

TEST(RotatingLogFile, TurnsOverPastTheLimitKeepingOneOldFile) {
  MemEnv env;
  env.Put("log", "left by the last run\n");
  env.Put("log.1", "older still\n");
  RotatingLogFile log(env, kLimit);
  log.Write(Line(0));
  EXPECT_EQ(env.Contents("log"), "left by the last run\n") << "no name yet: the line is dropped";
  log.SetName("log");

  for (int n = 1; n <= 3; ++n) log.Write(Line(n));
  EXPECT_EQ(env.Contents("log"), Lines(1, 3)) << "the run starts the file afresh";
  EXPECT_EQ(env.Contents("log.1"), "older still\n");

  log.Write(Line(4));  // 120 bytes would pass the limit
  EXPECT_EQ(env.Contents("log.1"), Lines(1, 3));
  EXPECT_EQ(env.Contents("log"), Lines(4, 4));

  for (int n = 5; n <= 7; ++n) log.Write(Line(n));
  EXPECT_EQ(env.Contents("log.1"), Lines(4, 6));
  EXPECT_EQ(env.Contents("log"), Lines(7, 7));
  EXPECT_EQ(env.Paths(), (std::vector<std::string>{"log", "log.1"}));

  log.SetName("other");  // a file is open: the name stays
  log.Write(Line(8));
  EXPECT_EQ(env.Contents("log"), Lines(7, 8));

  // A line longer than the limit fills a file of its own, once.
  const std::string longLine = std::string(250, 'x') + "\n";
  log.Write(longLine);
  EXPECT_EQ(env.Contents("log"), longLine);
  log.Write(Line(9));
  EXPECT_EQ(env.Contents("log.1"), longLine);
  EXPECT_EQ(env.Contents("log"), Lines(9, 9));
}

// Each fault holds for the lines 4 to 6, where the file would turn over;
// every line written is in one of the two files, in order, and the turn-over
// happens once the fault has gone.
TEST(RotatingLogFile, FaultsLoseNoLine) {
  struct Case {
    const char* name;
    const char* path;
    PathFaults faults;
    std::string oldFile;  // log.1 after line 7
    std::string file;     // log after line 7
  } cases[] = {
      {"the move aside fails", "log.1", {.renameError = EACCES}, Lines(1, 6), Lines(7, 7)},
      {"the new file cannot be made", "log", {.createError = ENOSPC}, Lines(1, 6), Lines(7, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemEnv env;
    RotatingLogFile log(env, kLimit);
    log.SetName("log");
    for (int n = 1; n <= 3; ++n) log.Write(Line(n));
    env.SetFaults(c.path, c.faults);
    for (int n = 4; n <= 6; ++n) log.Write(Line(n));
    EXPECT_EQ(env.Contents("log.1").value_or("") + env.Contents("log").value_or(""), Lines(1, 6));
    env.ClearFaults();
    log.Write(Line(7));
    EXPECT_EQ(env.Contents("log.1"), c.oldFile);
    EXPECT_EQ(env.Contents("log"), c.file);
  }
}

TEST(RotatingLogFile, AFileThatCannotBeOpenedIsTriedAgainAtTheNextLine) {
  MemEnv env;
  env.SetFaults("log", {.createError = EACCES});
  RotatingLogFile log(env, kLimit);
  log.SetName("log");
  log.Write(Line(1));
  EXPECT_EQ(env.Contents("log"), std::nullopt);
  env.ClearFaults();
  log.Write(Line(2));
  EXPECT_EQ(env.Contents("log"), Lines(2, 2));
}

// Lines of many threads, across many turn-overs: each file holds whole lines
// only, and never more than the limit.
TEST(RotatingLogFile, ThreadsWriteWholeLinesAcrossTurnOvers) {
  MemEnv env;
  RotatingLogFile log(env, 10 * kLimit);
  log.SetName("log");
  constexpr int kThreads = 6, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      const std::string line =
          "thread " + std::to_string(t) + " " + std::string(40, 'a' + t) + "\n";
      for (int i = 0; i < kLines; ++i) log.Write(line);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const char* path : {"log", "log.1"}) {
    const std::string text = env.Contents(path).value_or("");
    EXPECT_LE(static_cast<std::int64_t>(text.size()), 10 * kLimit) << path;
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(text.back(), '\n') << path;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      ASSERT_EQ(line.size(), 49u) << path << ": " << line;
      const char fill = static_cast<char>('a' + (line[7] - '0'));
      EXPECT_EQ(line.substr(9), std::string(40, fill)) << path << ": " << line;
      at = end + 1;
    }
  }
}

}  // namespace
}  // namespace cv
