// One download over the scripted HTTP client with an arbitrary Content-Length
// text, arbitrary chunk sizes, a failure or a cancel at any chunk; then the
// progress figure for arbitrary byte counts and the queue's answers for
// arbitrary slot indices. Checked:
//   - the size is the text's value (held inside 32 bits) or -1 when there is
//     none; the loaded count is the bytes delivered so far;
//   - the progress is -1 for an unknown size, otherwise a whole per cent
//     from 0 to 100, after every chunk and for any pair of counts;
//   - a fetch that succeeds leaves the destination identical to the body; one
//     that fails or is cancelled leaves it untouched, and a cancel it took up
//     is cleared;
//   - indices outside the table answer 0 and change nothing.
//
// The input is read with libFuzzer's FuzzedDataProvider; the fetch writes
// into files in memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bridge/download_queue.h"
#include "bridge/fetch_to_file.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/mem_env.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckPercent(std::int32_t total, std::int32_t loaded) {
  const int percent = cv::BytesLoadedPercent(total, loaded);
  if (total < 0) {
    Check(percent == -1);
    return;
  }
  Check(percent >= 0 && percent <= 100);
  if (total > 0 && loaded >= 0) {
    const std::int64_t exact = static_cast<std::int64_t>(loaded) * 100 / total;
    Check(percent == (exact > 100 ? 100 : exact));
  }
}

// The scripted client, with the slot's counts looked at after every chunk
// and a cancel request put in before chunk `cancelAt`.
class WatchedClient final : public cv::HttpClient {
 public:
  WatchedClient(cv::HttpClient& inner, std::atomic<std::int32_t>& total,
                std::atomic<std::int32_t>& loaded, std::atomic<bool>& cancel, int cancelAt)
      : inner_(inner), total_(total), loaded_(loaded), cancel_(cancel), cancelAt_(cancelAt) {}

  bool OpenSession(std::string& error) override { return inner_.OpenSession(error); }
  bool RequestSize(const char* url, std::string& text) override {
    return inner_.RequestSize(url, text);
  }
  void Abort() override { inner_.Abort(); }
  cv::HttpResult RequestBody(const char* url, const cv::HttpChunkHandler& onChunk) override {
    return inner_.RequestBody(url, [&](const char* data, std::size_t size) {
      if (chunks == cancelAt_) cancel_.store(true);
      ++chunks;
      delivered += size;
      const bool goOn = onChunk(data, size);
      Check(loaded_.load() == static_cast<std::int32_t>(delivered));
      CheckPercent(total_.load(), loaded_.load());
      return goOn;
    });
  }

  int chunks = 0;
  std::size_t delivered = 0;

 private:
  cv::HttpClient& inner_;
  std::atomic<std::int32_t>& total_;
  std::atomic<std::int32_t>& loaded_;
  std::atomic<bool>& cancel_;
  int cancelAt_;
};

// The value a Content-Length text stands for, held inside 32 bits.
std::int32_t SizeOf(const std::string& text) {
  const int saved = errno;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  errno = saved;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool noLength = in.ConsumeBool();
  const bool destBefore = in.ConsumeBool();
  cv::FakeResponse response;
  if (!noLength)
    response.lengthText = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 47));
  const int chunkCount = in.ConsumeIntegralInRange(0, 8);
  std::string body;
  for (int k = 0; k < chunkCount; ++k) {
    const std::size_t chunkSize = in.ConsumeIntegralInRange<std::size_t>(0, cv::kHttpChunkBytes);
    const auto fill = in.ConsumeIntegral<std::uint8_t>();
    std::string chunk(chunkSize, '\0');
    for (std::size_t i = 0; i < chunkSize; ++i) chunk[i] = static_cast<char>(fill + i * 7);
    body += chunk;
    response.chunks.push_back(std::move(chunk));
  }
  static constexpr cv::HttpOutcome kEnds[] = {
      cv::HttpOutcome::kComplete, cv::HttpOutcome::kOpenFailed, cv::HttpOutcome::kReadFailed};
  response.end = in.PickValueInArray(kEnds);
  response.error = "scripted failure";
  const int cancelAt = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 9) : -1;

  const char* url = "http://127.0.0.1/file";
  const char* dest = "destination.bin";
  cv::MemEnv env;
  if (destBefore) env.Put(dest, "old");

  cv::FakeHttpClient fake;
  fake.Script(url, response);
  std::atomic<std::int32_t> total{0}, loaded{0};
  std::atomic<bool> cancel{false};
  WatchedClient client(fake, total, loaded, cancel, cancelAt);
  const bool ok = cv::FetchToFile(env, client, url, dest, total, loaded, cancel);

  const bool cancelled = cancelAt >= 0 && cancelAt < chunkCount;
  if (response.lengthText && response.lengthText->size() < 32) {
    Check(total.load() == SizeOf(*response.lengthText));
  } else if (response.lengthText) {
    Check(total.load() == -1 || total.load() == SizeOf(*response.lengthText));
  } else {
    Check(total.load() == -1);
  }
  Check(!cancel.load());
  Check(ok == (response.end == cv::HttpOutcome::kComplete && !cancelled));
  const std::optional<std::string> destNow = env.Contents(dest);
  if (ok) {
    Check(destNow == body);
    Check(loaded.load() == static_cast<std::int32_t>(body.size()));
  } else {
    Check(destNow.has_value() == destBefore);
    if (destBefore) Check(destNow == "old");
  }
  CheckPercent(total.load(), loaded.load());

  // Progress figures for any pair of counts.
  for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i) {
    const auto t = in.ConsumeIntegral<std::int32_t>();
    CheckPercent(t, in.ConsumeIntegral<std::int32_t>());
  }
  // Any slot index on an idle queue.
  cv::FakeHttpClient idle;
  cv::DownloadQueue queue(env, idle);
  while (in.remaining_bytes() > 0) {
    const int index = in.ConsumeIntegral<int>();
    queue.cancelQueueItem(index);
    Check(queue.getQueueId(index) == 0);
    Check(queue.getQueueBytesLoaded(index) == 0);
    Check(queue.getActiveQueueIndex() == cv::kQueueSlots);
  }
  return 0;
}
