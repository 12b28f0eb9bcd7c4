// Download throughput of the queue against the curl command-line tool, from
// the same local server, and the queue's peak memory growth during a fetch.
//
//   download_bench --curl PATH --dir DIR --warmup URL [--runs N] URL...
//
// For each URL: N rounds, each fetching the file once with `curl -s -o` and
// once through the queue (order alternating); the best round of each counts.
// Memory growth is the peak resident set during the queue's fetch (VmHWM,
// reset through /proc/self/clear_refs) less the resident set before it.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/download_queue.h"
#include "channel/write_log.h"
#include "platform/curl_http_client.h"
#include "platform/posix_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

long long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Seconds for `curl -s -o out url`, or -1 when curl fails.
double RunCurl(const std::string& curl, const std::string& url, const std::string& out) {
  std::vector<std::string> words = {curl, "-s", "-S", "-o", out, url};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, curl.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

struct QueueRun {
  double seconds = -1;
  long growthKiB = -1;
};

// One fetch through the queue; the worker's end is looked for every 200 us.
QueueRun RunQueue(cv::DownloadQueue& queue, int id, const std::string& url, const std::string& out) {
  QueueRun run;
  const long before = StatusKiB("VmRSS:");
  const bool peakReset = ResetPeak();
  const Clock::time_point start = Clock::now();
  if (queue.QueueForDownload(url.c_str(), std::to_string(id).c_str(), out.c_str()) != 1) return run;
  while (queue.WorkerRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long peak = StatusKiB(peakReset ? "VmHWM:" : "VmRSS:");
  run.growthKiB = peak - before;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::string curl, dir, warmup;
  int runs = 3;
  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--curl" && i + 1 < argc) curl = argv[++i];
    else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (arg == "--warmup" && i + 1 < argc) warmup = argv[++i];
    else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else urls.push_back(arg);
  }
  if (curl.empty() || dir.empty() || urls.empty() || chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "usage: download_bench --curl PATH --dir DIR [--warmup URL] [--runs N] URL...\n");
    return 2;
  }
  cv::SetLogFileName("CinevoViewerJNI.txt");
  cv::FunctionLogSink logSink(&cv::WriteLog);
  cv::PosixEnv env(logSink);
  cv::CurlHttpClient client;
  cv::DownloadQueue queue(env, client);
  int id = 0;
  const std::string queueOut = dir + "/queue.out";
  const std::string curlOut = dir + "/curl.out";
  if (!warmup.empty()) RunQueue(queue, ++id, warmup, queueOut);

  int status = 0;
  for (const std::string& url : urls) {
    double bestCurl = 1e300, bestQueue = 1e300;
    long growth = 0;
    long long bytes = -1;
    for (int round = 0; round < runs; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (round % 2 == 0)) {
          const double seconds = RunCurl(curl, url, curlOut);
          if (seconds < 0) {
            std::fprintf(stderr, "curl failed for %s\n", url.c_str());
            return 1;
          }
          bestCurl = std::min(bestCurl, seconds);
          unlink(curlOut.c_str());
        } else {
          const QueueRun run = RunQueue(queue, ++id, url, queueOut);
          bytes = FileSize(queueOut);
          if (run.seconds < 0 || bytes <= 0) {
            std::fprintf(stderr, "queue fetch failed for %s (see CinevoViewerJNI.txt)\n", url.c_str());
            return 1;
          }
          bestQueue = std::min(bestQueue, run.seconds);
          growth = std::max(growth, run.growthKiB);
          unlink(queueOut.c_str());
        }
      }
    }
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double ratio = bestCurl / bestQueue;
    std::printf("file %.0f MiB (%lld bytes), best of %d\n", mib, bytes, runs);
    std::printf("  curl   %8.1f MiB/s\n", mib / bestCurl);
    std::printf("  queue  %8.1f MiB/s\n", mib / bestQueue);
    std::printf("  ratio  %8.3f (queue / curl; goal >= 0.95)\n", ratio);
    std::printf("  queue peak memory growth during the fetch: %ld KiB\n", growth);
    if (ratio < 0.95) status = 3;
  }
  return status;
}
