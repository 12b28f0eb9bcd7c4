// The download queue when the file system lets it down: the disk under the
// temporary file fills up, the destination's disk is full, the destination
// folder is missing, the temporary file's name is taken by a folder. Each
// time the fetch fails with its log line, the destination stays as it was,
// the slot is freed and the queue goes on with the next entry.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/download_queue.h"
#include "bridge/fetch_to_file.h"
#include "channel/write_log.h"
#include "platform/fake_http_client.h"
#include "tests/faults/fault_support.h"

namespace cv {
const char* const kLogFileName = faults::g_logPath;
}  // namespace cv

namespace cv::faults {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunk = 16384;

std::string Body(std::size_t size, char seed) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(seed + i * 13 + i / 251);
  return body;
}

FakeResponse Serve(const std::string& body) {
  FakeResponse response;
  response.lengthText = std::to_string(body.size());
  for (std::size_t at = 0; at < body.size(); at += kChunk) response.chunks.push_back(body.substr(at, kChunk));
  return response;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool StartsWithLine(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// Each test works in a folder of its own, which is the current directory
// (where "CinevoVideo.tmp" goes) unless the test moves it onto a tmpfs.
class DownloadFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = MakeFolder();
    ASSERT_FALSE(work_.empty());
    ASSERT_EQ(chdir(work_.c_str()), 0);
    mark_ = LogLines().size();
  }
  void TearDown() override {
    queue_.Stop();
    chdir("/");
    RemoveTree(work_);
  }

  // Queues the entries and waits until the worker has done them all.
  void RunQueue(const std::vector<std::pair<std::string, std::string>>& urlAndDest) {
    int id = nextId_;
    for (const auto& [url, dest] : urlAndDest) {
      ASSERT_EQ(queue_.QueueForDownload(url.c_str(), std::to_string(id++).c_str(), dest.c_str()), 1);
    }
    nextId_ = id;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (queue_.WorkerRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(queue_.WorkerRunning()) << "the worker is stuck";
    for (int i = 0; i < kQueueSlots; ++i) EXPECT_EQ(queue_.getQueueId(i), 0) << "slot " << i;
    EXPECT_EQ(queue_.getActiveQueueIndex(), kQueueSlots);
  }
  std::vector<std::string> Log() const { return LogSince(mark_); }

  std::string work_;
  std::size_t mark_ = 0;
  int nextId_ = 1;
  FakeHttpClient client_;
  DownloadQueue queue_{client_};
};

TEST_F(DownloadFaults, DiskUnderTheTemporaryFileFillsUp) {
  SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  ASSERT_EQ(chdir(disk.path().c_str()), 0);  // "CinevoVideo.tmp" now lands on the small disk

  const std::string big = Body(1024 * 1024, 'b'), small = Body(40000, 's');
  client_.Script("http://h/big", Serve(big));
  client_.Script("http://h/small", Serve(small));
  const std::string bigDest = work_ + "/big.bin", smallDest = work_ + "/small.bin";
  ASSERT_TRUE(WriteFile(bigDest, "old"));

  RunQueue({{"http://h/big", bigDest}, {"http://h/small", smallDest}});

  const std::vector<std::string> log = Log();
  EXPECT_TRUE(StartsWithLine(log, "File read failed after ")) << Dump(log);
  EXPECT_TRUE(Contains(log, "Download Failed for 0) 1 - " + bigDest)) << Dump(log);
  bool named = false;
  for (const std::string& line : log) named |= line.find("(No space left on device)") != std::string::npos;
  EXPECT_TRUE(named) << "the system's text for the error\n" << Dump(log);
  EXPECT_EQ(ReadFile(bigDest), "old");
  // The next fetch starts the temporary file afresh and has room again.
  EXPECT_TRUE(Contains(log, "Download succedded for 1) 2 - " + smallDest)) << Dump(log);
  EXPECT_TRUE(ReadFile(smallDest) == small);
}

TEST_F(DownloadFaults, DestinationDiskIsFull) {
  SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string body = Body(100000, 'd');
  client_.Script("http://h/d", Serve(body));
  const std::string dest = disk.File("d.bin");
  ASSERT_TRUE(WriteFile(dest, "old"));
  ASSERT_TRUE(disk.FillUp());

  // Another file system: the move becomes a copy, which finds no room.
  RunQueue({{"http://h/d", dest}});
  std::vector<std::string> log = Log();
  EXPECT_TRUE(Contains(log, "Failed to copyfile to destination (No space left on device)")) << Dump(log);
  EXPECT_TRUE(Contains(log, "Download Failed for 0) 1 - " + dest)) << Dump(log);
  EXPECT_EQ(ReadFile(dest), "old");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d.bin", "filler"})) << "no half copy left behind";

  // With room again the same entry arrives whole, and the temporary file is gone.
  ASSERT_EQ(unlink(disk.File("filler").c_str()), 0);
  mark_ = LogLines().size();
  RunQueue({{"http://h/d", dest}});
  log = Log();
  EXPECT_TRUE(Contains(log, "Download succedded for 0) 2 - " + dest)) << Dump(log);
  EXPECT_TRUE(ReadFile(dest) == body);
  EXPECT_NE(access(kDownloadTempFile, F_OK), 0);
}

TEST_F(DownloadFaults, MissingDestinationFolderAndTemporaryNameTakenByAFolder) {
  const std::string body = Body(50000, 'm');
  client_.Script("http://h/m", Serve(body));
  const std::string missing = work_ + "/no/such/folder/m.bin";
  const std::string taken = work_ + "/taken.bin";
  const std::string fine = work_ + "/fine.bin";

  RunQueue({{"http://h/m", missing}});
  std::vector<std::string> log = Log();
  EXPECT_TRUE(Contains(log, "Failed to copyfile to destination (No such file or directory)")) << Dump(log);
  EXPECT_TRUE(Contains(log, "Download Failed for 0) 1 - " + missing)) << Dump(log);
  EXPECT_FALSE(std::filesystem::exists(work_ + "/no"));

  // The temporary name is a folder: no fetch can create its file.
  std::filesystem::remove(kDownloadTempFile);
  ASSERT_EQ(mkdir(kDownloadTempFile, 0755), 0);
  ASSERT_TRUE(WriteFile(taken, "old"));
  mark_ = LogLines().size();
  RunQueue({{"http://h/m", taken}});
  log = Log();
  EXPECT_TRUE(Contains(log, "Unable to create file " + taken)) << Dump(log);
  EXPECT_TRUE(Contains(log, "Download Failed for 0) 2 - " + taken)) << Dump(log);
  EXPECT_EQ(ReadFile(taken), "old");
  struct stat info {};
  ASSERT_EQ(stat(kDownloadTempFile, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "the folder is left as it was";

  // Once the name is free again the queue fetches as before.
  ASSERT_EQ(rmdir(kDownloadTempFile), 0);
  mark_ = LogLines().size();
  RunQueue({{"http://h/m", fine}});
  log = Log();
  EXPECT_TRUE(Contains(log, "Download succedded for 0) 3 - " + fine)) << Dump(log);
  EXPECT_TRUE(ReadFile(fine) == body);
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
