#include "platform/rotating_log_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The log's own lines (those that are not "line N").
std::vector<std::string> Notes(const std::string& text) {
  std::vector<std::string> notes;
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("line ", 0) != 0) notes.push_back(line);
  }
  return notes;
}

// `text` is one line of the log's own, starting with `note`, then `rest`.
void ExpectNoteThen(const std::string& text, const std::string& note, const std::string& rest) {
  const std::vector<std::string> notes = Notes(text);
  ASSERT_EQ(notes.size(), 1u) << text;
  EXPECT_EQ(notes[0].rfind(note, 0), 0u) << notes[0];
  EXPECT_EQ(text.substr(text.find('\n') + 1), rest);
}

// A turn-over that fails, for many lines on end: neither file outgrows the
// limit by more than a line and the log's own line about it, and once the
// fault has gone the log turns over as usual again.
TEST(RotatingLogFile, StaysBoundedWhileTheTurnOverFails) {
  constexpr int kFaultyLines = 100;  // 3000 bytes: 30 times the limit
  constexpr std::int64_t kNoteRoom = 160;
  struct Case {
    const char* name;
    const char* path;
    PathFaults faults;
    // Within the fault: "log" is cut in place with a line naming "log.1",
    // or "log.1" is left alone and the lines are dropped.
    bool cutInPlace;
  } cases[] = {
      {"the move aside fails", "log.1", {.renameError = EACCES}, true},
      {"the new file cannot be made", "log", {.createError = ENOSPC}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemEnv env;
    RotatingLogFile log(env, kLimit);
    log.SetName("log");
    for (int n = 1; n <= 3; ++n) log.Write(Line(n));
    env.SetFaults(c.path, c.faults);
    for (int n = 4; n < 4 + kFaultyLines; ++n) {
      log.Write(Line(n));
      for (const char* path : {"log", "log.1"}) {
        EXPECT_LE(static_cast<std::int64_t>(env.Contents(path).value_or("").size()),
                  kLimit + kNoteRoom)
            << path << " after line " << n;
      }
    }
    const std::string during = env.Contents("log").value_or("");
    if (c.cutInPlace) {
      EXPECT_EQ(env.Contents("log.1"), std::nullopt) << "nothing was moved";
      const std::vector<std::string> notes = Notes(during);
      ASSERT_EQ(notes.size(), 1u) << during;
      EXPECT_NE(notes[0].find("\"log.1\""), std::string::npos) << notes[0];
      EXPECT_EQ(during.substr(during.size() - Line(103).size()), Line(103)) << "the newest line";
    } else {
      EXPECT_EQ(env.Contents("log.1"), Lines(1, 3)) << "the moved file takes no more lines";
      EXPECT_EQ(during, "") << "the new file was never made";
    }

    env.ClearFaults();
    log.Write(Line(200));
    const std::string after = env.Contents("log").value_or("");
    if (c.cutInPlace) {
      EXPECT_EQ(env.Contents("log.1"), during) << "the move is tried again, and works";
      EXPECT_EQ(after, Lines(200, 200));
    } else {
      // Lines 4 to 103 were dropped while the file could not be made.
      ExpectNoteThen(after, "100 log lines were lost", Lines(200, 200));
    }
  }
}

// The log's own lines go through the writer's format (its time stamp).
TEST(RotatingLogFile, ItsOwnLinesTakeTheWritersFormat) {
  MemEnv env;
  RotatingLogFile log(env, kLimit,
                      [](std::string_view text) { return "[stamp] " + std::string(text) + "\n"; });
  log.SetName("log");
  for (int n = 1; n <= 3; ++n) log.Write(Line(n));
  env.SetFaults("log.1", {.renameError = EACCES});
  log.Write(Line(4));
  ExpectNoteThen(env.Contents("log").value_or(""), "[stamp] ", Line(4));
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
  ExpectNoteThen(env.Contents("log").value_or(""), "1 log line was lost", Lines(2, 2));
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
