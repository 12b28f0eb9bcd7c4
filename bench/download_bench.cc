// Download throughput of the queue against the curl command-line tool, from
// the same local web server, with the CPU seconds of each, the queue's
// memory growth, and the cost of polling its progress every 10 ms.
//
//   download_bench --curl PATH --dir DIR [--warmup URL] [--runs N] URL...
//
// For each URL: N rounds, each fetching the file once with `curl -s -o`, once
// through the queue, and once through the queue while another thread asks
// getQueueBytesLoaded and getActiveQueueIndex every 10 ms (order rotating);
// the best round of each counts. CPU seconds: curl's own (wait4), and this
// process's during the queue's fetch. Memory growth is the peak resident set
// during the queue's fetch (VmHWM, reset through /proc/self/clear_refs) less
// the resident set before it. HTTPS URLs are trusted through SSL_CERT_FILE,
// for curl and the queue alike.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

struct Run {
  double seconds = -1;
  double cpu = 0;
  long growthKiB = 0;
};

// `curl -s -o out url`; seconds -1 when curl fails.
Run RunCurl(const std::string& curl, const std::string& url, const std::string& out) {
  Run run;
  std::vector<std::string> words = {curl, "-s", "-S", "-o", out, url};
  // The tool is told the CA that SSL_CERT_FILE names in so many words.
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && url.rfind("https:", 0) == 0) {
    words.insert(words.begin() + 1, {"--cacert", ca});
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, curl.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  }
  return run;
}

// One fetch through the queue; the worker's end is looked for every millisecond.
// With `poll`, another thread asks for the progress every 10 ms meanwhile,
// as the host does.
Run RunQueue(cv::DownloadQueue& queue, int id, const std::string& url, const std::string& out,
             bool poll) {
  Run run;
  const long before = StatusKiB("VmRSS:");
  const bool peakReset = ResetPeak();
  const double cpuBefore = ProcessCpu();
  std::atomic<bool> done{false};
  std::thread poller;
  const Clock::time_point start = Clock::now();
  if (queue.QueueForDownload(url.c_str(), std::to_string(id).c_str(), out.c_str()) != 1) return run;
  if (poll) {
    poller = std::thread([&] {
      while (!done.load()) {
        const int active = queue.getActiveQueueIndex();
        queue.getQueueBytesLoaded(active < cv::kQueueSlots ? active : 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  while (queue.WorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  if (poller.joinable()) poller.join();
  run.cpu = ProcessCpu() - cpuBefore;
  const long peak = StatusKiB(peakReset ? "VmHWM:" : "VmRSS:");
  run.growthKiB = peak - before;
  return run;
}

struct Best {
  double seconds = 1e300;
  double cpu = 1e300;
  long growthKiB = 0;
  void Take(const Run& run) {
    seconds = std::min(seconds, run.seconds);
    cpu = std::min(cpu, run.cpu);
    growthKiB = std::max(growthKiB, run.growthKiB);
  }
};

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
    std::fprintf(stderr,
                 "usage: download_bench --curl PATH --dir DIR [--warmup URL] [--runs N] URL...\n");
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
  if (!warmup.empty()) RunQueue(queue, ++id, warmup, queueOut, false);

  // CPU of one poll (both questions and the log line it writes), measured
  // apart from any fetch: the wall-clock share below is at the mercy of
  // whatever else runs on the machine, this is not.
  constexpr int kPolls = 5000;
  const double pollStart = ProcessCpu();
  for (int i = 0; i < kPolls; ++i)
    queue.getQueueBytesLoaded(queue.getActiveQueueIndex() % cv::kQueueSlots);
  const double pollCpu = (ProcessCpu() - pollStart) / kPolls;
  std::printf("one progress poll: %.1f us CPU\n", pollCpu * 1e6);

  int status = 0;
  for (const std::string& url : urls) {
    Best curlBest, queueBest, polledBest;
    long long bytes = -1;
    for (int round = 0; round < runs; ++round) {
      for (int turn = 0; turn < 3; ++turn) {
        const int which = (turn + round) % 3;
        if (which == 0) {
          const Run run = RunCurl(curl, url, curlOut);
          if (run.seconds < 0) {
            std::fprintf(stderr, "curl failed for %s\n", url.c_str());
            return 1;
          }
          curlBest.Take(run);
          unlink(curlOut.c_str());
        } else {
          const Run run = RunQueue(queue, ++id, url, queueOut, which == 2);
          bytes = FileSize(queueOut);
          if (run.seconds < 0 || bytes <= 0) {
            std::fprintf(stderr, "queue fetch failed for %s (see CinevoViewerJNI.txt)\n",
                         url.c_str());
            return 1;
          }
          (which == 2 ? polledBest : queueBest).Take(run);
          unlink(queueOut.c_str());
        }
      }
    }
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double ratio = curlBest.seconds / queueBest.seconds;
    const double pollCost = polledBest.seconds / queueBest.seconds - 1.0;
    std::printf("%s\n  file %.0f MiB (%lld bytes), best of %d\n", url.c_str(), mib, bytes, runs);
    std::printf("  curl            %8.1f MiB/s  %6.2f CPU s\n", mib / curlBest.seconds,
                curlBest.cpu);
    std::printf("  queue           %8.1f MiB/s  %6.2f CPU s\n", mib / queueBest.seconds,
                queueBest.cpu);
    std::printf("  queue, polled   %8.1f MiB/s  %6.2f CPU s\n", mib / polledBest.seconds,
                polledBest.cpu);
    std::printf("  ratio           %8.3f (queue / curl throughput; goal >= 0.95)\n", ratio);
    std::printf("  CPU ratio       %8.3f (queue / curl CPU seconds; goal <= 1.1)\n",
                queueBest.cpu / curlBest.cpu);
    // 100 polls a second against the CPU the fetch itself takes per second.
    const double pollShare = 100.0 * pollCpu / (queueBest.cpu / queueBest.seconds);
    std::printf("  polling cost    %7.1f %% wall clock, %.2f %% CPU (every 10 ms; goal <= 2 %%)\n",
                100.0 * pollCost, 100.0 * pollShare);
    std::printf("  memory growth   %8ld KiB (peak during a fetch)\n",
                std::max(queueBest.growthKiB, polledBest.growthKiB));
    if (ratio < 0.95) status = 3;
  }
  return status == 3 ? 0 : status;  // a missed goal is reported, not an error
}
