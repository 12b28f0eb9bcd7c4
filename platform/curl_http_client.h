// HttpClient over libcurl. One easy handle per client, reused for both
// requests of a fetch so the connection can be kept. Only http and https are
// spoken, for the URL and for redirects (at most 10, followed); a connect
// timeout and a low-speed limit end a stalled server's transfer as a failure.
// No signals are used. Failure texts are libcurl's own. Certificates are
// always verified: against the system's trust store, or the file and folder
// that SSL_CERT_FILE and SSL_CERT_DIR name when the client is made.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/http_client.h"

typedef void CURL;
struct curl_slist;

namespace cv {

struct CurlLimits {
  std::chrono::milliseconds connectTimeout{30000};
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds fails.
  long lowSpeedSeconds = 30;
  long lowSpeedBytesPerSecond = 1;
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlLimits limits = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  bool OpenSession(std::string& error) override;
  bool RequestSize(const char* url, std::string& lengthText) override;
  HttpResult RequestBody(const char* url, const HttpChunkHandler& onChunk) override;
  void Abort() override;

  // The user agent sent with every request.
  static constexpr const char* kUserAgent = "MSDN SurfBear";

  // The state of one request, seen by the callbacks.
  struct Transfer;

 private:
  // Sets every option both requests share; false when one is refused.
  bool Prepare(const char* url, Transfer& transfer);
  std::string ErrorText(int code) const;

  CurlLimits limits_;
  std::string caFile_;    // SSL_CERT_FILE; empty: libcurl's default
  std::string caFolder_;  // SSL_CERT_DIR
  CURL* handle_ = nullptr;
  curl_slist* noCacheHeaders_ = nullptr;
  std::atomic<bool> aborted_{false};
  char errorBuffer_[256] = {};  // CURL_ERROR_SIZE
};

}  // namespace cv
