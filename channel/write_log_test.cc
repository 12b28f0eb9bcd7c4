#include "channel/write_log.h"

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

// One process, one log: the whole story runs in one test, in order.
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
}

}  // namespace
}  // namespace cv
