// 1 000 downloads through the queue over libcurl, in batches of 20 (a full
// table), from a local server with failures mixed in at random: missing
// files, connections reset mid-body, chunked bodies without a size. Another
// host thread polls the progress all the while. Afterwards every successful
// destination is identical to its source, every failure has its log lines
// and left no destination, and the worker never got stuck.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/download_queue.h"
#include "bridge/testing/queue_test_support.h"
#include "channel/write_log.h"
#include "platform/curl_http_client.h"
#include "platform/posix_env.h"
#include "tests/http/test_server.h"

namespace cv {
namespace {

// The library's own log file, written through WriteLog.
constexpr const char* kLogFileName = "CinevoViewerJNI.txt";

using namespace std::chrono_literals;

constexpr int kEntries = 1000;

enum class Kind { kFile, kChunked, kMissing, kReset };

struct Entry {
  int id = 0;
  Kind kind = Kind::kFile;
  std::size_t size = 0;
  std::string url, dest;
};

bool Succeeds(Kind kind) { return kind == Kind::kFile || kind == Kind::kChunked; }

// Waits until the worker has taken every entry of the table; false when no
// entry has been finished for `stall` (the worker is stuck).
bool WaitForEmptyTable(const DownloadQueue& queue, std::chrono::seconds stall) {
  auto occupied = [&queue] {
    int n = 0;
    for (int i = 0; i < kQueueSlots; ++i) n += queue.getQueueId(i) != 0 ? 1 : 0;
    return n;
  };
  int left = occupied();
  auto lastMove = std::chrono::steady_clock::now();
  while (left > 0 || queue.WorkerRunning()) {
    std::this_thread::sleep_for(2ms);
    const int now = occupied();
    if (now != left) {
      left = now;
      lastMove = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - lastMove > stall) return false;
  }
  return true;
}

TEST(DownloadLoad, AThousandDownloadsWithRandomFailures) {
  const std::string dir = testing::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  testing::TestServer server;
  ASSERT_TRUE(server.Start(CV_PYTHON, CV_HTTP_SERVER, {}));

  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  std::vector<Entry> entries(kEntries);
  for (int n = 0; n < kEntries; ++n) {
    Entry& e = entries[n];
    e.id = n + 1;
    const int roll = static_cast<int>(random() % 100);
    e.kind = roll < 70   ? Kind::kFile
             : roll < 80 ? Kind::kChunked
             : roll < 90 ? Kind::kMissing
                         : Kind::kReset;
    e.size = random() % 3 == 0 ? random() % 1000 : random() % 120000;
    if (e.kind == Kind::kReset && e.size < 2) e.size = 2;  // at least one byte arrives
    const char* path = e.kind == Kind::kFile      ? "/file/"
                       : e.kind == Kind::kChunked ? "/chunked/"
                                                  : "/reset/";
    e.url = e.kind == Kind::kMissing ? server.Url("/missing?" + std::to_string(e.id))
                                     : server.Url(path + std::to_string(e.size));
    e.dest = dir + "/dest_" + std::to_string(e.id);
  }

  SetLogFileName(kLogFileName);
  FunctionLogSink logSink(&WriteLog);
  PosixEnv env(logSink);
  CurlHttpClient client;
  DownloadQueue queue(env, client);
  std::atomic<bool> done{false};
  std::atomic<int> badProgress{0};
  std::thread poller([&] {
    std::mt19937 pick(seed + 1);
    while (!done) {
      const int index = static_cast<int>(pick() % 24) - 2;
      const int percent = queue.getQueueBytesLoaded(index);
      if (percent < -1 || percent > 100) ++badProgress;
      const int active = queue.getActiveQueueIndex();
      if (active < 0 || active > kQueueSlots) ++badProgress;
      std::this_thread::sleep_for(3ms);
    }
  });

  const auto started = std::chrono::steady_clock::now();
  for (int batch = 0; batch < kEntries / kQueueSlots; ++batch) {
    for (int i = 0; i < kQueueSlots; ++i) {
      const Entry& e = entries[batch * kQueueSlots + i];
      ASSERT_EQ(queue.QueueForDownload(e.url.c_str(), std::to_string(e.id).c_str(), e.dest.c_str()),
                1)
          << "entry " << e.id;
    }
    ASSERT_TRUE(WaitForEmptyTable(queue, 20s)) << "the worker is stuck in batch " << batch;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  done = true;
  poller.join();
  std::printf("%d downloads in %.1f s\n", kEntries, seconds);
  EXPECT_EQ(badProgress.load(), 0);
  EXPECT_EQ(queue.getActiveQueueIndex(), kQueueSlots);

  // The log, cut into one segment per fetch: "DLT Starting" to "Download ...".
  std::map<int, std::vector<std::string>> segments;
  std::map<int, int> endings;
  int current = 0;
  std::ifstream log(kLogFileName);
  for (std::string line; std::getline(log, line);) {
    const std::string text = line.size() >= 15 ? line.substr(15) : line;
    int slot = 0, id = 0;
    if (std::sscanf(text.c_str(), "DLT Starting %d) %d - ", &slot, &id) == 2) current = id;
    if (current != 0) segments[current].push_back(text);
    if (text.rfind("Download succedded for ", 0) == 0 ||
        text.rfind("Download Failed for ", 0) == 0) {
      ++endings[current];
      current = 0;
    }
  }

  int succeeded = 0, failed = 0;
  for (const Entry& e : entries) {
    SCOPED_TRACE("entry " + std::to_string(e.id) + " " + e.url);
    ASSERT_EQ(endings[e.id], 1) << "fetched once, ended with one line";
    const std::vector<std::string>& lines = segments[e.id];
    const std::string& last = lines.back();
    const std::string tail = ") " + std::to_string(e.id) + " - " + e.dest;
    if (Succeeds(e.kind)) {
      ++succeeded;
      EXPECT_EQ(last.rfind("Download succedded for ", 0), 0u) << last;
      EXPECT_NE(last.find(tail), std::string::npos) << last;
      EXPECT_TRUE(testing::ReadFile(e.dest) == testing::Pattern(e.size))
          << "destination differs from its source";
    } else {
      ++failed;
      EXPECT_EQ(last.rfind("Download Failed for ", 0), 0u) << last;
      // A reset may also come before the response could be read at all.
      bool logged = false;
      for (const std::string& line : lines) {
        logged |= line.rfind("Unable to open URL " + e.url + " (", 0) == 0;
        logged |= e.kind == Kind::kReset && line.rfind("File read failed after ", 0) == 0;
      }
      EXPECT_TRUE(logged) << "the failure's own line";
      EXPECT_NE(access(e.dest.c_str(), F_OK), 0) << "no destination for a failure";
    }
  }
  std::printf("%d succeeded, %d failed\n", succeeded, failed);
  queue.Stop();
  server.Stop();
  EXPECT_EQ(chdir("/"), 0);
  testing::RemoveTree(dir);
}

}  // namespace
}  // namespace cv
