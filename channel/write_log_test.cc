#include "channel/write_log.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace cv {
namespace {

constexpr const char* kLogFileName = "write_log_test.txt";

std::vector<std::string> ReadLines() {
  std::ifstream in(kLogFileName);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One process, one log: the whole story runs in one test, in order, up to
// the file's turn-over at its limit.
TEST(WriteLog, FormatsLinesAndKeepsThreadsApart) {
  testing::TempDir dir("cv_log");
  testing::WorkingFolder inDir(dir.path());
  {
    std::ofstream old(kLogFileName);
    old << "left by an earlier run\n";
  }

  // Before the deliverable has named its file, lines go nowhere.
  WriteLog("before the name");
  EXPECT_EQ(ReadLines(), std::vector<std::string>{"left by an earlier run"});
  SetLogFileName(kLogFileName);

  WriteLog("Starting CinevoViewer.exe");
  WriteLog("100% done %s %d %n");
  WriteLog("");
  WriteLog(nullptr);
  WriteLog("two\nlines");

  std::vector<std::string> lines = ReadLines();
  ASSERT_EQ(lines.size(), 6u);  // the earlier run's line is gone
  const std::regex stamp(R"(^\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3}\] )");
  EXPECT_TRUE(std::regex_search(lines[0], stamp)) << lines[0];
  EXPECT_EQ(lines[0].substr(15), "Starting CinevoViewer.exe");
  EXPECT_EQ(lines[1].substr(15), "100% done %s %d %n");
  EXPECT_EQ(lines[2].size(), 15u);
  EXPECT_EQ(lines[2].back(), ' ');
  EXPECT_EQ(lines[3].size(), 15u);
  EXPECT_EQ(lines[4].substr(15), "two");
  EXPECT_EQ(lines[5], "lines");

  constexpr int kThreads = 8, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string text = "thread " + std::to_string(t) + " " + std::string(200, 'a' + t);
      for (int i = 0; i < kLines; ++i) WriteLog(text.c_str());
    });
  }
  for (auto& thread : threads) thread.join();
  lines = ReadLines();
  ASSERT_EQ(lines.size(), 6u + kThreads * kLines);
  const std::regex whole(R"(^\[\d\d:\d\d:\d\d\.\d{3}\] thread (\d) ([a-h])\2{199}$)");
  for (size_t i = 6; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, whole)) << lines[i];
    EXPECT_EQ(m[2].str()[0], 'a' + std::stoi(m[1].str()));
  }

  // Past its limit the log becomes "<name>.1" and a new one starts with
  // the next line; no line is cut or lost at the turn-over.
  const std::string oldName = std::string(kLogFileName) + ".1";
  const std::string filler(1000, 'z');
  int numbered = 0;
  while (!std::filesystem::exists(oldName) && numbered < 20000) {
    WriteLog((std::to_string(numbered++) + " " + filler).c_str());
  }
  ASSERT_TRUE(std::filesystem::exists(oldName)) << numbered << " lines of 1 kB";
  EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(oldName)), kLogFileLimit);
  EXPECT_GT(static_cast<std::int64_t>(std::filesystem::file_size(oldName)), kLogFileLimit - 1100);
  const std::vector<std::string> fresh = ReadLines();
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].substr(15), std::to_string(numbered - 1) + " " + filler);
  std::ifstream old(oldName);
  std::string line, last;
  while (std::getline(old, line)) last = line;
  EXPECT_EQ(last.substr(15), std::to_string(numbered - 2) + " " + filler);
}

}  // namespace
}  // namespace cv
