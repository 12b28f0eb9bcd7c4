// Several host threads adding at once: no slot is taken twice and never more
// than one worker fetches.
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/download_queue.h"
#include "bridge/testing/queue_test_support.h"
#include "platform/testing/fake_http_client.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

class ThreadsDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = testing::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override { testing::RemoveTree(dir); }
  static inline std::string dir;
};
const auto* const kDirectory = ::testing::AddGlobalTestEnvironment(new ThreadsDirectory);

// Runs `add(thread, i)` for i < perThread on `threads` threads released at
// once; returns how many adds said 1.
template <typename Add>
int AddAtOnce(int threads, int perThread, Add add) {
  std::atomic<bool> go{false};
  std::atomic<int> added{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < perThread; ++i) added += add(t, i);
    });
  }
  go = true;
  for (auto& thread : pool) thread.join();
  return added.load();
}

TEST(DownloadQueueThreads, RacingAddsTakeDistinctSlots) {
  FakeHttpClient client;
  client.Script("hold", {.lengthText = "4", .chunks = {"hold"}, .holdBeforeChunk = 0});
  DownloadQueue queue(testing::QueueEnv(), client);
  ASSERT_EQ(queue.QueueForDownload("hold", "1", (ThreadsDirectory::dir + "/hold").c_str()), 1);
  ASSERT_TRUE(client.WaitUntilHeld("hold", 10s));

  // One id from eight threads: one add wins.
  EXPECT_EQ(AddAtOnce(8, 1,
                      [&](int t, int) {
                        // Never a path outside the test's folder: a fetch that
                        // ends renames its file over the destination.
                        return queue.QueueForDownload(("same" + std::to_string(t)).c_str(), "2",
                                                      (ThreadsDirectory::dir + "/same").c_str());
                      }),
            1);
  // Distinct ids for the 18 slots left: 18 win, each in its own slot.
  EXPECT_EQ(AddAtOnce(8, 6,
                      [&](int t, int i) {
                        const std::string id = std::to_string(100 + t * 10 + i);
                        return queue.QueueForDownload(("u" + id).c_str(), id.c_str(),
                                                      (ThreadsDirectory::dir + "/" + id).c_str());
                      }),
            18);
  std::set<int> ids;
  for (int i = 0; i < kQueueSlots; ++i) ids.insert(queue.getQueueId(i));
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(ids.count(0), 0u);

  client.Release("hold");
  ASSERT_TRUE(testing::WaitUntil([&] { return !queue.WorkerRunning(); }));
  EXPECT_EQ(client.BodyRequests().size(), 20u);
  EXPECT_EQ(client.MaxBodiesAtOnce(), 1);
}

TEST(DownloadQueueThreads, AddsWhileTheWorkerComesAndGoesStartOneAtATime) {
  FakeHttpClient client;
  DownloadQueue queue(testing::QueueEnv(), client);
  testing::LogWatch log;
  // Short fetches: the worker ends and is started again many times while
  // the adds race with its search.
  const int added = AddAtOnce(6, 60, [&](int t, int i) {
    const std::string id = std::to_string(1000 + t * 100 + i);
    const int ok = queue.QueueForDownload(("u" + id).c_str(), id.c_str(),
                                          (ThreadsDirectory::dir + "/" + id).c_str());
    if (i % 7 == 0) queue.getQueueBytesLoaded(i % kQueueSlots);
    if (i % 11 == 0) queue.cancelQueueItem(queue.getActiveQueueIndex());
    return ok;
  });
  ASSERT_TRUE(testing::WaitUntil([&] { return !queue.WorkerRunning(); }));
  const std::vector<std::string> fetched = client.BodyRequests();
  const std::set<std::string> distinct(fetched.begin(), fetched.end());
  EXPECT_EQ(distinct.size(), fetched.size());                  // nothing fetched twice
  EXPECT_LE(fetched.size(), static_cast<std::size_t>(added));  // cancels drop some
  EXPECT_GT(fetched.size(), 0u);
  EXPECT_EQ(client.MaxBodiesAtOnce(), 1);
  EXPECT_EQ(queue.getActiveQueueIndex(), 20);
  ASSERT_TRUE(log.WaitForLine("Download thread cannot find item to process, exiting..."));
  std::size_t adds = 0, ends = 0;
  for (const std::string& line : log.Lines()) {
    adds += line.starts_with("Adding entry ") ? 1 : 0;
    ends += line.starts_with("Download succedded for ") || line.starts_with("Download Failed for ")
                ? 1
                : 0;
  }
  EXPECT_EQ(adds, static_cast<std::size_t>(added));
  EXPECT_EQ(ends, fetched.size());
}

}  // namespace
}  // namespace cv
