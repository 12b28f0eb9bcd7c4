/*
 * Runs the folder, file and log helpers against real files in temporary folders. The scopes inside
 * the tests matter: the checks after a closing brace look at what the destructors left behind.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace cv::testing {
namespace {

namespace fs = std::filesystem;

TEST(TempDirTest, RemovesEverythingItHoldsReadOnlyPartsIncluded) {
  std::string kept;
  {
    TempDir dir("cv_support");
    kept = dir.path();
    ASSERT_TRUE(fs::is_directory(kept));
    EXPECT_EQ(dir.File("a"), kept + "/a");
    fs::create_directories(dir.File("ro/deeper"));
    ASSERT_TRUE(WriteFile(dir.File("ro/deeper/f"), "x"));
    ASSERT_EQ(chmod(dir.File("ro/deeper").c_str(), 0500), 0);
    ASSERT_EQ(chmod(dir.File("ro").c_str(), 0500), 0);
    // Mode 0500 on a folder forbids removing its entries, so the destructor has to restore rights
    // at all three levels.
    ASSERT_EQ(chmod(kept.c_str(), 0500), 0);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDirTest, WorkingFolderComesBackAndFilesReadAsWritten) {
  const fs::path before = fs::current_path();
  TempDir dir;
  {
    WorkingFolder in(dir.path());
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
    // The relative name lands in the temporary folder. The explicit length 3 keeps the zero byte,
    // which a plain literal would cut at.
    ASSERT_TRUE(WriteFile("here", std::string("a\0b", 3)));
  }
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(ReadFile(dir.File("here")), std::string("a\0b", 3));
  EXPECT_EQ(ReadFile(dir.File("absent")), "<missing>");
}

TEST(LogCaptureTest, LinesSinceTheMarkWithoutStamps) {
  TempDir dir;
  const std::string log = dir.File("log.txt");
  LogCapture none(dir.File("absent.txt"));
  EXPECT_TRUE(none.Lines().empty());

  ASSERT_TRUE(WriteFile(log, "[10:00:00.000] before\n"));
  LogCapture capture(log);
  // The temporary stream closes at the end of the statement, so the lines are in the file before
  // they are read. The one-digit hour does not fit the stamp's form, so that line is kept whole.
  std::ofstream(log, std::ios::app) << "[10:00:01.250] one\n[23:59:59.999] two\nrest of two\n"
                                    << "[1:00:00.000] no stamp\n[10:00:02.000] one\n";
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"one", "two", "rest of two",
                                                       "[1:00:00.000] no stamp", "one"}));
  EXPECT_EQ(capture.Count("one"), 2u);
  EXPECT_TRUE(capture.HasInOrder({"one", "rest of two", "one"}));
  EXPECT_FALSE(capture.HasInOrder({"two", "before"}));
  // With no time to wait, a line already there must still be found.
  EXPECT_TRUE(capture.WaitForLine("two", std::chrono::milliseconds(0)));
  EXPECT_EQ(ReadLogLines(log).front(), "before");

  capture.Mark();
  EXPECT_TRUE(capture.Lines().empty());
  // A new run starts the log afresh: the capture then sees the new file whole.
  ASSERT_TRUE(WriteFile(log, "[11:00:00.000] new run\n"));
  // The new file has 23 bytes against 114 at the mark, which is how the fresh start is noticed.
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"new run"});
}

}  // namespace
}  // namespace cv::testing
