// The start-position store when its file system lets it down: the disk fills
// up during a write, the file lies on a read-only mount, the file is
// read-only to the user. The records already stored keep their bytes, the
// failure is logged, and nothing claims a position the file does not hold.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/start_pos_file.h"
#include "bridge/start_pos_record.h"
#include "bridge/start_pos_store.h"
#include "channel/write_log.h"
#include "tests/faults/fault_support.h"

namespace cv {
const char* const kLogFileName = faults::g_logPath;
}  // namespace cv

namespace cv::faults {
namespace {

std::vector<std::string> g_lines;
void Record(const char* text) { g_lines.push_back(text); }

std::string RecordBytes(std::int32_t key, std::int32_t position, const std::string& title) {
  StartPosRecord record{};
  ComposeRecord(&record, key, position, title.c_str(), "x");
  unsigned char bytes[kStartPosRecordSize];
  EncodeRecord(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// A store file of `count` records, keys 1..count, positions 10 * key.
std::string StoreOf(int count) {
  std::string bytes;
  for (int key = 1; key <= count; ++key) bytes += RecordBytes(key, 10 * key, "Title " + std::to_string(key));
  return bytes;
}

class StoreFaults : public ::testing::Test {
 protected:
  void SetUp() override { g_lines.clear(); }
  StartPosStore store_{PosixStoreFiles(), &Record};
};

TEST_F(StoreFaults, DiskFillsUpDuringAWrite) {
  SmallTmpfs disk(8192);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // 29 records fill 4060 bytes of the first page: the 30th needs a second page.
  const std::string before = StoreOf(29);
  const std::string path = disk.File(kStoreFileName);
  ASSERT_TRUE(WriteFile(path, before));
  ASSERT_TRUE(disk.FillUp());
  const char* dir = disk.path().c_str();

  // A new key cannot be appended: the file keeps its old bytes, no torn tail.
  store_.SavePlayerStartPos(dir, "30", "Thirty", "e", [] { return 300; });
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(g_lines, (std::vector<std::string>{"SavePlayerStartPos 30 Thirty setting 300",
                                               "SetStartPos: Unable to write file " + path}));
  EXPECT_EQ(store_.GetStartPos(dir, "30"), 0) << "the lost record is not claimed from the cache";
  EXPECT_EQ(store_.GetStartPos(dir, "29"), 290);

  // Rewriting a record in place needs no room: it still works on the full disk.
  g_lines.clear();
  store_.SavePlayerStartPos(dir, "7", "Seven again", "e", [] { return 777; });
  const std::string rewritten = ReadFile(path);
  ASSERT_EQ(rewritten.size(), before.size());
  EXPECT_EQ(rewritten.substr(0, 6 * 140), before.substr(0, 6 * 140));
  EXPECT_EQ(rewritten.substr(7 * 140), before.substr(7 * 140));
  EXPECT_EQ(g_lines, (std::vector<std::string>{"SavePlayerStartPos 7 Seven again setting 777"}));
  EXPECT_EQ(store_.GetStartPos(dir, "1"), 10);
  EXPECT_EQ(store_.GetStartPos(dir, "7"), 777);

  // With room again the new key is appended behind the old records.
  ASSERT_EQ(unlink(disk.File("filler").c_str()), 0);
  store_.SavePlayerStartPos(dir, "30", "Thirty", "e", [] { return 300; });
  const std::string after = ReadFile(path);
  ASSERT_EQ(after.size(), 30 * kStartPosRecordSize);
  EXPECT_EQ(after.substr(0, before.size()), rewritten);
  EXPECT_EQ(store_.GetStartPos(dir, "1"), 10);
  EXPECT_EQ(store_.GetStartPos(dir, "30"), 300);
}

TEST_F(StoreFaults, StoreOnAReadOnlyMount) {
  SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string before = StoreOf(3);
  const std::string path = disk.File(kStoreFileName);
  ASSERT_TRUE(WriteFile(path, before));
  ASSERT_TRUE(disk.SetReadOnly(true));
  const char* dir = disk.path().c_str();

  // A file that cannot be opened for update reads as one that cannot be
  // opened at all; writes log the open failure and change nothing.
  EXPECT_EQ(store_.GetStartPos(dir, "2"), -1);
  char title[kTitleBufferSize];
  store_.GetStartPosTitle(dir, "2", title);
  EXPECT_STREQ(title, "");
  store_.SetStartPos(dir, "2", "Two", "e");
  store_.SavePlayerStartPos(dir, "9", "Nine", "e", [] { return 90; });
  EXPECT_EQ(g_lines, (std::vector<std::string>{
                         "GetStartPos 2 returning -1", "GetStartPosTitle returning ",
                         "SetStartPos Two setting -1", "SetStartPos: Unable to open file " + path,
                         "SavePlayerStartPos 9 Nine setting 90", "SetStartPos: Unable to open file " + path}));
  EXPECT_EQ(ReadFile(path), before);

  // Writable again: everything that was there is still there.
  ASSERT_TRUE(disk.SetReadOnly(false));
  EXPECT_EQ(store_.GetStartPos(dir, "2"), 20);
  EXPECT_EQ(store_.GetStartPos(dir, "3"), 30);
  EXPECT_EQ(store_.GetStartPos(dir, "9"), 0);
}

// A file that is read-only to the user (mode 0444, as a user other than
// root, for whom modes do not count): never emptied by the store's
// creation step, the failure logged, the records intact.
TEST_F(StoreFaults, ReadOnlyFileOfAnotherUser) {
  const std::string folder = MakeFolder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/" + kStoreFileName;
  const std::string before = StoreOf(3);
  ASSERT_TRUE(WriteFile(path, before));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    if (access(path.c_str(), W_OK) == 0) _exit(4);  // still writable: no test
    StartPosStore store(PosixStoreFiles(), &Record);
    if (store.GetStartPos(folder.c_str(), "2") != -1) _exit(5);
    store.SavePlayerStartPos(folder.c_str(), "9", "Nine", "e", [] { return 90; });
    const bool logged = !g_lines.empty() && g_lines.back() == "SetStartPos: Unable to open file " + path;
    _exit(logged ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become uid 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: file writable, 5: lookup not -1, 6: open failure not logged";
  EXPECT_EQ(ReadFile(path), before);
  RemoveTree(folder);
}

}  // namespace
}  // namespace cv::faults

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string folder = cv::faults::MakeFolder();
  if (folder.empty()) return 1;
  std::snprintf(cv::faults::g_logPath, sizeof cv::faults::g_logPath, "%s/CinevoViewerJNI.txt", folder.c_str());
  const int result = RUN_ALL_TESTS();
  cv::faults::RemoveTree(folder);
  return result;
}
