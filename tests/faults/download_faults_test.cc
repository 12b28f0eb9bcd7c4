// The download queue when the file system lets it down: the disk under the
// temporary file fills up, the destination's disk is full, the destination
// folder is missing, the temporary file's name is taken by a folder, a write
// or the close of the temporary file fails. Each time the fetch fails with
// its log line, the destination stays as it was, the slot is freed and the
// queue goes on with the next entry. A table over files in memory with
// injected faults, as any user; then smoke tests on a real disk (a small
// tmpfs where mounting is permitted, skipped otherwise).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/download_queue.h"
#include "bridge/fetch_to_file.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/mem_env.h"
#include "tests/faults/fault_support.h"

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
  for (std::size_t at = 0; at < body.size(); at += kChunk)
    response.chunks.push_back(body.substr(at, kChunk));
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

// ---- in memory -------------------------------------------------------------

struct DownloadFault {
  const char* name;
  PathFaults tempFaults;  // of "CinevoVideo.tmp"
  PathFaults destFaults;  // of the destination
  std::optional<long> freeSpace;
  std::string failure;  // the fetch's own failure line
};

const std::string kBody = Body(100000, 'q');
const std::string kDest = "/media/q.bin";

const DownloadFault kFaults[] = {
    {"the temporary file's disk fills up",
     {},
     {},
     50000,
     "File read failed after 49152 bytes (No space left on device)"},
    {"a write of the temporary file fails",
     {.writeBytesBeforeError = 20000, .writeError = EIO},
     {},
     {},
     "File read failed after 16384 bytes (Input/output error)"},
    {"closing the temporary file fails",
     {.closeError = EIO},
     {},
     {},
     "File read failed after 100000 bytes (Input/output error)"},
    {"the temporary name is taken by a folder",
     {.createError = EISDIR},
     {},
     {},
     "Unable to create file " + kDest},
    {"the destination folder is missing",
     {},
     {.renameError = ENOENT},
     {},
     "Failed to copyfile to destination (No such file or directory)"},
    {"the destination is on another disk that is full",
     {},
     {.renameError = EXDEV},
     150000,
     "Failed to copyfile to destination (No space left on device)"},
    {"the destination cannot be written",
     {},
     {.createError = EACCES, .renameError = EXDEV},
     {},
     "Failed to copyfile to destination (Permission denied)"},
};

bool Finished(const DownloadQueue& queue) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (queue.WorkerRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  return !queue.WorkerRunning();
}

TEST(DownloadFaultsInMemory, EachFaultIsLoggedAndTheQueueGoesOn) {
  for (const DownloadFault& c : kFaults) {
    SCOPED_TRACE(c.name);
    MemEnv env;
    env.Put(kDest, "old");
    env.SetFaults(kDownloadTempFile, c.tempFaults);
    env.SetFaults(kDest, c.destFaults);
    env.SetFreeSpace(c.freeSpace);
    FakeHttpClient client;
    client.Script("http://h/q", Serve(kBody));
    client.Script("http://h/next", Serve("next"));
    DownloadQueue queue(env, client);

    ASSERT_EQ(queue.QueueForDownload("http://h/q", "1", kDest.c_str()), 1);
    ASSERT_TRUE(Finished(queue));
    const std::vector<std::string> log = env.recorded_log().Take();
    EXPECT_TRUE(Contains(log, c.failure)) << Dump(log);
    EXPECT_TRUE(Contains(log, "Download Failed for 0) 1 - " + kDest)) << Dump(log);
    EXPECT_EQ(env.Contents(kDest), "old");
    EXPECT_EQ(queue.getQueueId(0), 0);

    // Without the faults the same queue fetches again, the temporary file
    // started afresh, and the finished file takes the destination's place.
    env.ClearFaults();
    env.SetFreeSpace({});
    ASSERT_EQ(queue.QueueForDownload("http://h/next", "2", kDest.c_str()), 1);
    ASSERT_TRUE(Finished(queue));
    EXPECT_TRUE(Contains(env.recorded_log().Take(), "Download succedded for 0) 2 - " + kDest));
    EXPECT_EQ(env.Contents(kDest), "next");
    EXPECT_EQ(env.Contents(kDownloadTempFile), std::nullopt);
  }
}

// ---- on a real disk --------------------------------------------------------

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
    EXPECT_EQ(chdir("/"), 0);
    RemoveTree(work_);
  }

  // Queues the entries and waits until the worker has done them all.
  void RunQueue(const std::vector<std::pair<std::string, std::string>>& urlAndDest) {
    int id = nextId_;
    for (const auto& [url, dest] : urlAndDest) {
      ASSERT_EQ(queue_.QueueForDownload(url.c_str(), std::to_string(id++).c_str(), dest.c_str()),
                1);
    }
    nextId_ = id;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (queue_.WorkerRunning() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(queue_.WorkerRunning()) << "the worker is stuck";
    for (int i = 0; i < kQueueSlots; ++i) EXPECT_EQ(queue_.getQueueId(i), 0) << "slot " << i;
    EXPECT_EQ(queue_.getActiveQueueIndex(), kQueueSlots);
  }
  std::vector<std::string> Log() const { return LogSince(mark_); }

  std::string work_;
  std::size_t mark_ = 0;
  int nextId_ = 1;
  FakeHttpClient client_;
  DownloadQueue queue_{RealDisk(), client_};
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
  for (const std::string& line : log)
    named |= line.find("(No space left on device)") != std::string::npos;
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
  EXPECT_TRUE(Contains(log, "Failed to copyfile to destination (No space left on device)"))
      << Dump(log);
  EXPECT_TRUE(Contains(log, "Download Failed for 0) 1 - " + dest)) << Dump(log);
  EXPECT_EQ(ReadFile(dest), "old");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path()))
    names.push_back(entry.path().filename());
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

}  // namespace
}  // namespace cv::faults

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
