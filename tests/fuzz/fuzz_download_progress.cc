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
// Input: [flags] [length text len] [text...] [chunk count] {[size lo] [size hi] [fill]}...
//        [end] [cancel at] then [total x4] [loaded x4] pairs and [index] bytes.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/download_queue.h"
#include "bridge/fetch_to_file.h"
#include "channel/write_log.h"
#include "platform/fake_http_client.h"

namespace cv {
const char* const kLogFileName = "/dev/null";
}  // namespace cv

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Text(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }
  std::int32_t Int() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void CheckPercent(std::int32_t total, std::int32_t loaded) {
  const int percent = cv::DownloadPercent(total, loaded);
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
  bool RequestSize(const char* url, std::string& text) override { return inner_.RequestSize(url, text); }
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

std::string ReadAll(const char* path, bool* exists) {
  std::string text;
  const int fd = open(path, O_RDONLY);
  *exists = fd >= 0;
  if (fd < 0) return text;
  char buffer[8192];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(fd);
  return text;
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The temporary file lies in the current directory: a folder of our own.
  static char pattern[] = "/tmp/cv_fuzz_fetch.XXXXXX";
  Check(mkdtemp(pattern) != nullptr && chdir(pattern) == 0);
  std::atexit([] { std::filesystem::remove_all(pattern); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t flags = in.Byte();
  cv::FakeResponse response;
  if ((flags & 1) == 0) response.lengthText = in.Text(in.Byte() % 48);
  const int chunkCount = in.Byte() % 9;
  std::string body;
  for (int k = 0; k < chunkCount; ++k) {
    const std::size_t chunkSize = (in.Byte() | (in.Byte() << 8)) % (cv::kHttpChunkBytes + 1);
    const std::uint8_t fill = in.Byte();
    std::string chunk(chunkSize, '\0');
    for (std::size_t i = 0; i < chunkSize; ++i) chunk[i] = static_cast<char>(fill + i * 7);
    body += chunk;
    response.chunks.push_back(std::move(chunk));
  }
  static constexpr cv::HttpOutcome kEnds[] = {cv::HttpOutcome::kComplete, cv::HttpOutcome::kOpenFailed,
                                              cv::HttpOutcome::kReadFailed};
  response.end = kEnds[in.Byte() % 3];
  response.error = "scripted failure";
  const std::uint8_t cancelByte = in.Byte();
  const int cancelAt = cancelByte < 128 ? cancelByte % 10 : -1;

  const char* url = "http://127.0.0.1/file";
  const char* dest = "destination.bin";
  unlink(cv::kDownloadTempFile);
  unlink(dest);
  const bool destBefore = (flags & 2) != 0;
  if (destBefore) {
    const int fd = open(dest, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Check(fd >= 0 && write(fd, "old", 3) == 3);
    close(fd);
  }

  cv::FakeHttpClient fake;
  fake.Script(url, response);
  std::atomic<std::int32_t> total{0}, loaded{0};
  std::atomic<bool> cancel{false};
  WatchedClient client(fake, total, loaded, cancel, cancelAt);
  const bool ok = cv::FetchToFile(client, url, dest, total, loaded, cancel);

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
  bool destNow = false;
  const std::string destText = ReadAll(dest, &destNow);
  if (ok) {
    Check(destNow && destText == body);
    Check(loaded.load() == static_cast<std::int32_t>(body.size()));
  } else {
    Check(destNow == destBefore);
    if (destBefore) Check(destText == "old");
  }
  CheckPercent(total.load(), loaded.load());

  // Progress figures for any pair of counts.
  for (int i = 0; i < 4 && !in.empty(); ++i) {
    const std::int32_t t = in.Int();
    CheckPercent(t, in.Int());
  }
  // Any slot index on an idle queue.
  cv::FakeHttpClient idle;
  cv::DownloadQueue queue(idle);
  while (!in.empty()) {
    const int index = static_cast<int>(in.Int());
    queue.cancelQueueItem(index);
    Check(queue.getQueueId(index) == 0);
    Check(queue.getQueueBytesLoaded(index) == 0);
    Check(queue.getActiveQueueIndex() == cv::kQueueSlots);
  }
  return 0;
}
