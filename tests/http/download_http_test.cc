// The download queue over libcurl against a real HTTP server on 127.0.0.1.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "bridge/download_queue.h"
#include "bridge/fetch_to_file.h"
#include "bridge/testing/queue_test_support.h"
#include "platform/curl_http_client.h"
#include "tests/http/test_server.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::LogWatch;
using testing::ReadFile;
using testing::WriteFile;

// One temporary folder and one server serve the whole test program: SetUp makes them before the
// first test and TearDown removes them after the last. A fatal failure in SetUp keeps googletest
// from running any test, so the tests can use both without checking them again.
class HttpEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = testing::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // Relative file names now land in the temporary folder; the cancel test reads
    // kDownloadTempFile without adding a folder to it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    // The server writes its request log into the folder; the first test reads it back to check the
    // headers.
    ASSERT_TRUE(server.Start(CV_PYTHON, CV_HTTP_SERVER, {"--log", dir + "/requests.txt"}));
  }
  void TearDown() override {
    // The server goes first, since its log file lies in the folder removed next.
    server.Stop();
    testing::RemoveTree(dir);
  }

  static inline std::string dir;
  static inline testing::TestServer server;
};
// The initializer registers the environment before main runs. googletest takes ownership of the
// object, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HttpEnvironment);

std::string Dest(const std::string& name) { return HttpEnvironment::dir + "/" + name; }

// Puts a backslash before each character that is special in a regex, so log text can be matched as
// it stands: "a.b (c)" becomes "a\.b \(c\)". In the replacement, $& stands for the matched
// character.
std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// A port nobody listens on.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0 from the initialization, which makes the kernel choose a free port;
  // getsockname then reads back which one. The socket is closed without ever listening, so a later
  // connect is refused.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// Hands every request to the real client and keeps the result of the last
// body request, which the queue's worker thread makes.
class RecordingClient final : public HttpClient {
 public:
  explicit RecordingClient(HttpClient& client) : client_(client) {}
  bool OpenSession(std::string& error) override { return client_.OpenSession(error); }
  bool RequestSize(const char* url, std::string& lengthText) override {
    return client_.RequestSize(url, lengthText);
  }
  HttpResult RequestBody(const char* url, const HttpChunkHandler& onChunk) override {
    // The transfer runs outside the lock, which covers only the copy of the result. Held across
    // the request, it would block Last() until the transfer ended.
    HttpResult result = client_.RequestBody(url, onChunk);
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = result;
    return result;
  }
  void Abort() override { client_.Abort(); }

  // Returns a copy, as the worker thread may store a new result at any time. Before the first body
  // request has ended this is a default HttpResult, so the tests wait for a closing log line
  // first.
  HttpResult Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  // Not owned. The tests declare the real client, then this one, then the queue, so the queue is
  // destroyed before the clients it uses.
  HttpClient& client_;
  std::mutex mutex_;
  HttpResult last_;
};

// In a pattern, stands for the client's own text of the failure: it is
// replaced by the text the client gave, whatever libcurl's wording.
const std::string kClientText = "<client text>";

// The client's text goes into a regex, so it is escaped first. A pattern without the marker comes
// back unchanged.
std::string WithClientText(std::string pattern, const std::string& text) {
  const std::size_t at = pattern.find(kClientText);
  if (at != std::string::npos) pattern.replace(at, kClientText.size(), Literal(text));
  return pattern;
}

// `bytes` and `kinds` must agree: bytes above 0 selects the success line and the new file
// contents, while empty kinds selects the kComplete outcome.
struct Case {
  const char* name;
  std::string url;
  std::size_t bytes;               // of the pattern on success; 0: the fetch fails
  std::vector<std::string> lines;  // patterns of the lines between "DLT Starting" and "Download"
  int percent;                     // progress of the finished slot; -2: not checked
  std::vector<int> kinds = {};     // the failure's CURLcode, any of these; empty: success
  CurlLimits limits = {};
};

// Each failure is told by its kind (libcurl's code) and by the frame of our
// log line, which carries the client's own text for it.
TEST(DownloadOverHttp, EachServerBehaviourEndsAsItShould) {
  testing::TestServer& server = HttpEnvironment::server;
  const std::string noSize = Literal("Error: Unable to retrieve file size ! ");
  // Only the marker and the closing bracket stay outside Literal: the marker is replaced later,
  // and the bracket is already escaped by hand.
  const auto openFailed = [](const std::string& url) {
    return Literal("Unable to open URL " + url + " (") + kClientText + R"(\))";
  };
  // How many bytes arrive before a reset is not fixed, so the pattern takes any number and the
  // reset case leaves its percent unchecked.
  const std::string readFailed = R"(File read failed after \d+ bytes \()" + kClientText + R"(\))";
  CurlLimits stallLimits;
  // Less than 100000 bytes a second for one second ends the transfer with
  // CURLE_OPERATION_TIMEDOUT. The stalled case has 1000 of 100000 bytes by then, hence its 1 per
  // cent.
  stallLimits.lowSpeedSeconds = 1;
  stallLimits.lowSpeedBytesPerSecond = 100000;
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/file/10";
  // The percent follows the size request: without a size it is -1 even when the file arrives
  // whole, as in the chunked case. After a redirect the failure line still names the URL that was
  // queued, not the target.
  const std::vector<Case> cases = {
      {"length", server.Url("/file/100000"), 100000, {"File size to read: 100000 bytes"}, 100},
      {"chunked", server.Url("/chunked/70000"), 70000, {noSize}, -1},
      {"404",
       server.Url("/missing"),
       0,
       {noSize, openFailed(server.Url("/missing"))},
       -1,
       {CURLE_HTTP_RETURNED_ERROR}},
      {"reset",
       server.Url("/reset/400000"),
       0,
       {"File size to read: 400000 bytes", readFailed},
       -2,
       {CURLE_RECV_ERROR, CURLE_PARTIAL_FILE}},
      {"redirect", server.Url("/redirect/5000"), 5000, {"File size to read: 5000 bytes"}, 100},
      {"redirect to file",
       server.Url("/redirect-file"),
       0,
       {noSize, openFailed(server.Url("/redirect-file"))},
       -1,
       {CURLE_UNSUPPORTED_PROTOCOL}},
      {"file url",
       "file:///etc/hostname",
       0,
       {noSize, openFailed("file:///etc/hostname")},
       -1,
       {CURLE_UNSUPPORTED_PROTOCOL}},
      {"redirect loop",
       server.Url("/loop/0"),
       0,
       {noSize, openFailed(server.Url("/loop/0"))},
       -1,
       {CURLE_TOO_MANY_REDIRECTS}},
      {"refused", refused, 0, {noSize, openFailed(refused)}, -1, {CURLE_COULDNT_CONNECT}},
      {"stall",
       server.Url("/stall/100000"),
       0,
       {"File size to read: 100000 bytes",
        R"(File read failed after 1000 bytes \()" + kClientText + R"(\))"},
       1,
       {CURLE_OPERATION_TIMEDOUT},
       stallLimits},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = Dest(std::string("dest ") + c.name);
    // Old contents show both results: a success must replace them and a failure must leave them.
    WriteFile(dest, "old");
    CurlHttpClient curl(c.limits);
    RecordingClient client(curl);
    DownloadQueue queue(testing::QueueEnv(), client);
    // Watching starts before the item is queued, so the two lines of the add are caught as well.
    LogWatch log;
    ASSERT_EQ(queue.QueueForDownload(c.url.c_str(), std::to_string(++id).c_str(), dest.c_str()), 1);
    // The worker's exit line comes after the download's own closing line, so from here the log is
    // complete and the slot is released.
    ASSERT_TRUE(log.WaitForLine("Download thread cannot find item to process, exiting...", 20s))
        << log.Dump();
    EXPECT_EQ(queue.getQueueId(0), 0);
    // 20 is what an idle queue answers: the slot count, one past the last index.
    EXPECT_EQ(queue.getActiveQueueIndex(), 20);

    const HttpResult result = client.Last();
    if (c.kinds.empty()) {
      EXPECT_EQ(result.outcome, HttpOutcome::kComplete);
    } else {
      EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), result.code), c.kinds.end())
          << "libcurl's code " << result.code << ": " << result.error;
      // An empty text would turn the marker into nothing, and the pattern would then prove little.
      EXPECT_FALSE(result.error.empty());
    }
    std::vector<std::string> expected = {
        Literal("DLT Starting 0) " + std::to_string(id) + " - " + dest)};
    for (const std::string& line : c.lines) expected.push_back(WithClientText(line, result.error));
    expected.push_back(Literal(std::string("Download ") + (c.bytes > 0 ? "succedded" : "Failed") +
                               " for 0) " + std::to_string(id) + " - " + dest));
    std::vector<std::string> lines = log.Lines();
    // Fatal, because the loop below indexes by the expected count. The 404 case has two lines of
    // its own, so 4 are expected here and 7 in the log.
    ASSERT_EQ(lines.size(), expected.size() + 3)
        << log.Dump();  // the add's two lines, the worker's last
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i + 2], std::regex(expected[i])))
          << lines[i + 2] << "\n  vs " << expected[i];
    }
    EXPECT_EQ(ReadFile(dest), c.bytes > 0 ? testing::Pattern(c.bytes) : "old");
    if (c.percent != -2) {
      // Despite its name the call gives a percentage, and it still answers for the slot after the
      // item's id is cleared.
      EXPECT_EQ(queue.getQueueBytesLoaded(0), c.percent);
    }
  }

  // Both requests carry the agent; only the second asks past caches.
  const std::string requests = ReadFile(HttpEnvironment::dir + "/requests.txt");
  // The two entries must be adjacent: the size request with its last two fields empty, then the
  // body request with no-cache in both.
  EXPECT_NE(
      requests.find("/file/100000|MSDN SurfBear||\n/file/100000|MSDN SurfBear|no-cache|no-cache\n"),
      std::string::npos)
      << requests;
  EXPECT_EQ(requests.find("/etc/hostname"), std::string::npos);
}

// The server holds the transfer at a tenth until the cancel is in; the rest
// then comes at once, and the fetch ends at the first piece of it.
TEST(DownloadOverHttp, CancelEndsARunningTransfer) {
  testing::TestServer& server = HttpEnvironment::server;
  CurlHttpClient client;
  DownloadQueue queue(testing::QueueEnv(), client);
  const std::string dest = Dest("cancelled");
  WriteFile(dest, "old");
  LogWatch log;
  ASSERT_EQ(queue.QueueForDownload(server.Url("/gate/300000/cancel").c_str(), "77", dest.c_str()),
            1);
  // 10 per cent is 30000 of 300000 bytes, all the server sends before the gate opens. Waiting for
  // it puts the cancel in the middle of the transfer.
  ASSERT_TRUE(testing::WaitUntil([&] { return queue.getQueueBytesLoaded(0) == 10; }, 30s));
  // The cancel must precede the gate; the other way round, the rest could arrive and the download
  // succeed first.
  queue.cancelQueueItem(0);
  ASSERT_TRUE(server.OpenGate("cancel"));
  ASSERT_TRUE(log.WaitForLine("Download Failed for 0) 77 - " + dest, 30s)) << log.Dump();
  EXPECT_TRUE(log.HasInOrder(
      {"Recieved command to cancel file download...", "Download Failed for 0) 77 - " + dest}));
  EXPECT_EQ(ReadFile(dest), "old");
  // The temporary file keeps what was written before the cancel took effect: the first 30000 bytes
  // and at most one more chunk.
  const std::string partial = ReadFile(kDownloadTempFile);
  EXPECT_GE(partial.size(), 30000u);
  EXPECT_LE(partial.size(), 30000u + kHttpChunkBytes) << "the rest after the cancel";
  EXPECT_EQ(partial, testing::Pattern(partial.size()));
}

// A transfer the server holds ends only by the stop: without it nothing
// would end the wait (no low-speed limit within the hour).
TEST(DownloadOverHttp, StopEndsAStalledTransferPromptly) {
  testing::TestServer& server = HttpEnvironment::server;
  CurlLimits patient;
  patient.lowSpeedSeconds = 3600;
  CurlHttpClient client(patient);
  DownloadQueue queue(testing::QueueEnv(), client);
  ASSERT_EQ(
      queue.QueueForDownload(server.Url("/gate/100000/stop").c_str(), "5", Dest("stalled").c_str()),
      1);
  ASSERT_TRUE(testing::WaitUntil([&] { return queue.getQueueBytesLoaded(0) == 10; }, 30s));
  std::atomic<bool> stopped{false};
  const auto asked = std::chrono::steady_clock::now();
  // Stop runs on its own thread so that a hang becomes a failed check after 30 seconds instead of
  // blocking the test program.
  std::thread stopper([&] {
    queue.Stop();
    stopped = true;
  });
  const bool ended = testing::WaitUntil([&] { return stopped.load(); }, 30s);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  if (!ended) server.OpenGate("stop");  // lets the transfer end so the stop can return
  // The thread uses the queue and locals by reference, so it must be joined before they go out of
  // scope.
  stopper.join();
  EXPECT_TRUE(ended) << "Stop had not returned after " << took << " s";
  EXPECT_FALSE(queue.WorkerRunning());
  EXPECT_EQ(ReadFile(Dest("stalled")), "<missing>");
  server.OpenGate("stop");
}

// HTTPS: certificates are verified. One that no trusted CA signed is refused
// with a clear log line; trusted through SSL_CERT_FILE, the same server's
// file arrives.
TEST(DownloadOverHttps, RefusesAnUntrustedCertificateAndTrustsSslCertFile) {
  const std::string tls = HttpEnvironment::dir + "/tls";
  // Makes a CA and a server certificate signed by it. The subjectAltName entry is needed because
  // the URL names the host by IP address, which libcurl checks against the certificate.
  const std::string make = "mkdir -p " + tls + " && cd " + tls +
                           " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=test "
                           "CA' -keyout ca.key -out ca.pem"
                           " && openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout "
                           "server.key -out server.csr"
                           " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext"
                           " && openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key "
                           "-CAcreateserial -extfile ext"
                           " -out server.pem";
  // The brackets apply the redirection to the whole chain, and && makes any failed step give a
  // non-zero result.
  ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0)
      << "openssl could not make the certificates";
  testing::TestServer server;
  ASSERT_TRUE(
      server.Start(CV_PYTHON, CV_HTTP_SERVER, {"--tls", tls + "/server.pem", tls + "/server.key"}));
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/file/5000";
  const char* savedFile = std::getenv("SSL_CERT_FILE");
  // Copied at once, since changing the environment can invalidate what getenv returned. Later the
  // pointers are only compared with null.
  const std::string oldFile = savedFile != nullptr ? savedFile : "";
  const char* savedFolder = std::getenv("SSL_CERT_DIR");
  const std::string oldFolder = savedFolder != nullptr ? savedFolder : "";
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");

  {  // the system's trust store knows nothing of this CA
    CurlHttpClient curl;
    RecordingClient client(curl);
    DownloadQueue queue(testing::QueueEnv(), client);
    LogWatch log;
    ASSERT_EQ(queue.QueueForDownload(url.c_str(), "1", Dest("untrusted").c_str()), 1);
    ASSERT_TRUE(log.WaitForLine("Download Failed for 0) 1 - " + Dest("untrusted"))) << log.Dump();
    const HttpResult result = client.Last();
    EXPECT_EQ(result.code, CURLE_PEER_FAILED_VERIFICATION) << result.error;
    EXPECT_TRUE(log.HasInOrder({"Unable to open URL " + url + " (" + result.error + ")",
                                "Download Failed for 0) 1 - " + Dest("untrusted")}))
        << log.Dump();
    EXPECT_EQ(ReadFile(Dest("untrusted")), "<missing>");
  }
  {  // trusted by SSL_CERT_FILE
    // Set before the client is made, so the new CA is in place whenever the client looks for it.
    setenv("SSL_CERT_FILE", (tls + "/ca.pem").c_str(), 1);
    CurlHttpClient client;
    DownloadQueue queue(testing::QueueEnv(), client);
    LogWatch log;
    ASSERT_EQ(queue.QueueForDownload(url.c_str(), "2", Dest("trusted").c_str()), 1);
    EXPECT_TRUE(log.WaitForLine("Download succedded for 0) 2 - " + Dest("trusted"))) << log.Dump();
    EXPECT_TRUE(ReadFile(Dest("trusted")) == testing::Pattern(5000));
  }
  // A variable that was not set before is removed again, not left empty. SSL_CERT_DIR needs no
  // such branch, as it has stayed unset since the start of the test.
  if (savedFile != nullptr) setenv("SSL_CERT_FILE", oldFile.c_str(), 1);
  else unsetenv("SSL_CERT_FILE");
  if (savedFolder != nullptr) setenv("SSL_CERT_DIR", oldFolder.c_str(), 1);
  server.Stop();
}

}  // namespace
}  // namespace cv
