#include "platform/curl_http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace cv {
namespace {

CURLcode GlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool HeaderNameIs(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         strncasecmp(line.data(), name.data(), name.size()) == 0;
}

}  // namespace

// What the callbacks of one request see and note.
struct CurlHttpClient::Transfer {
  const std::atomic<bool>* aborted = nullptr;
  const HttpChunkHandler* onChunk = nullptr;  // null: the size request
  // The header block being read (one per response, redirects included).
  int status = 0;
  bool sawLocation = false;
  bool hasLength = false;
  std::string length;
  // The final response has begun: its headers are complete with a 2xx
  // status, or body bytes have arrived.
  bool started = false;
  bool stoppedByHandler = false;
};

namespace {

using Transfer = CurlHttpClient::Transfer;

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    t.status = space == std::string_view::npos
                   ? 0
                   : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    t.sawLocation = false;
    t.hasLength = false;
    t.length.clear();
  } else if (Trim(line).empty()) {
    // The end of a header block. Interim and followed responses go on.
    if (t.status >= 100 && t.status < 200) return bytes;
    if (t.status >= 300 && t.status < 400 && t.sawLocation) return bytes;
    if (t.status >= 200 && t.status < 300) t.started = true;
    if (t.onChunk == nullptr) return 0;  // the size request ends before the body
  } else if (HeaderNameIs(line, "Content-Length")) {
    t.length = std::string(Trim(line.substr(sizeof("Content-Length"))));
    t.hasLength = true;
  } else if (HeaderNameIs(line, "Location")) {
    t.sawLocation = true;
  }
  return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t.onChunk == nullptr) return 0;
  t.started = true;
  // The whole block at once: one write of the file per receive buffer.
  if (!(*t.onChunk)(data, bytes)) {
    t.stoppedByHandler = true;
    return 0;
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  return t.aborted->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

namespace {

// A new easy handle with large receive buffers: fewer reads of the socket
// and fewer writes of the file.
CURL* NewHandle() {
  if (GlobalInit() != CURLE_OK) return nullptr;
  CURL* handle = curl_easy_init();
  if (handle != nullptr)
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpBlockBytes));
  return handle;
}

}  // namespace

CurlHttpClient::CurlHttpClient(CurlLimits limits) : limits_(limits) {
  handle_ = NewHandle();
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr) caFile_ = file;
  if (const char* folder = std::getenv("SSL_CERT_DIR"); folder != nullptr) caFolder_ = folder;
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  if (headers != nullptr) {
    curl_slist* more = curl_slist_append(headers, "Pragma: no-cache");
    if (more == nullptr) {
      curl_slist_free_all(headers);
      headers = nullptr;
    }
  }
  noCacheHeaders_ = headers;
}

CurlHttpClient::~CurlHttpClient() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  curl_slist_free_all(noCacheHeaders_);
}

void CurlHttpClient::Abort() { aborted_.store(true, std::memory_order_relaxed); }

bool CurlHttpClient::OpenSession(std::string& error) {
  if (handle_ == nullptr) handle_ = NewHandle();
  if (handle_ == nullptr || noCacheHeaders_ == nullptr) {
    error = curl_easy_strerror(CURLE_FAILED_INIT);
    return false;
  }
  if (aborted_.load(std::memory_order_relaxed)) {
    error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
    return false;
  }
  return true;
}

bool CurlHttpClient::Prepare(const char* url, Transfer& transfer) {
  transfer.aborted = &aborted_;
  errorBuffer_[0] = '\0';
  CURL* h = handle_;
  // Every option is set for each request; the handle is not reset, as a
  // reset would take back the receive buffer's size, which libcurl lets be
  // set only before the handle's first transfer.
  bool ok = curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_) == CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (ok) ok = curl_easy_setopt(h, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, url);
  set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));  // the body request sets its own
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  // Certificates are always verified, against the system's trust store or
  // the one that SSL_CERT_FILE / SSL_CERT_DIR name, as OpenSSL clients do.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) set(CURLOPT_CAINFO, caFile_.c_str());
  if (!caFolder_.empty()) set(CURLOPT_CAPATH, caFolder_.c_str());
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
  set(CURLOPT_FAILONERROR, 1L);
  set(CURLOPT_HEADERFUNCTION, &OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &OnBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  return ok;
}

bool CurlHttpClient::RequestSize(const char* url, std::string& lengthText) {
  std::string unused;
  if (!OpenSession(unused)) return false;
  Transfer transfer;
  if (!Prepare(url, transfer)) return false;
  curl_easy_perform(handle_);  // ends with a write error once the headers are in
  // Only a response that would deliver the file tells its size.
  if (!transfer.started || !transfer.hasLength) return false;
  lengthText = transfer.length;
  return true;
}

HttpResult CurlHttpClient::RequestBody(const char* url, const HttpChunkHandler& onChunk) {
  HttpResult result;
  if (!OpenSession(result.error)) {
    result.outcome = HttpOutcome::kNoSession;
    return result;
  }
  Transfer transfer;
  transfer.onChunk = &onChunk;
  CURLcode code = CURLE_FAILED_INIT;
  if (Prepare(url, transfer)) {
    code = curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, noCacheHeaders_);
    if (code == CURLE_OK) code = curl_easy_perform(handle_);
  }
  if (code == CURLE_OK) {
    result.outcome = HttpOutcome::kComplete;
  } else if (transfer.stoppedByHandler) {
    result.outcome = HttpOutcome::kStopped;
  } else {
    result.outcome = transfer.started ? HttpOutcome::kReadFailed : HttpOutcome::kOpenFailed;
    result.error = ErrorText(code);
    result.code = code;
  }
  return result;
}

std::string CurlHttpClient::ErrorText(int code) const {
  if (errorBuffer_[0] != '\0') return errorBuffer_;
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

}  // namespace cv
