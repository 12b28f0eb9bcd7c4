// What the download queue needs of an HTTP client: a size request and a body
// request. The real client is libcurl (curl_http_client.h); tests script a
// fake.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cv {

// The unit of the body's reading loop: progress and cancel are accounted in
// pieces of at most this many bytes.
inline constexpr std::size_t kHttpChunkBytes = 16384;

// The body arrives in blocks of at most this many bytes (libcurl's largest
// receive buffer), each a run of whole reading units but the last.
inline constexpr std::size_t kHttpBlockBytes = 512 * 1024;

// Receives one block of the body; returns false to stop the transfer.
using HttpChunkHandler = std::function<bool(const char* data, std::size_t size)>;

enum class HttpOutcome {
  kComplete,    // the whole body has been delivered
  kStopped,     // the chunk handler asked to stop
  kNoSession,   // the client could not be set up at all
  kOpenFailed,  // no response to read: connect, protocol, HTTP error status, refused redirect
  kReadFailed,  // the response broke off after it had started (reset, stall, cut short)
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kComplete;
  std::string error;  // the client's own text for the failure; empty otherwise
  int code = 0;       // the client's own code for an open or read failure (libcurl's CURLcode)
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Readies the client for one fetch. False, with the client's text, when it
  // cannot be used at all.
  virtual bool OpenSession(std::string& error) = 0;

  // The first GET, only for the size: on success `lengthText` is the text of
  // the Content-Length header of the final response (redirects followed),
  // and the request is ended before any of the body is read. False when the
  // request fails or the response carries no such header.
  virtual bool RequestSize(const char* url, std::string& lengthText) = 0;

  // The second GET, bypassing caches ("Cache-Control: no-cache",
  // "Pragma: no-cache"): hands the body to `onChunk` as it arrives.
  virtual HttpResult RequestBody(const char* url, const HttpChunkHandler& onChunk) = 0;

  // From any thread: ends a running request soon and makes every later one
  // fail at once. For shutting down; it is not undone.
  virtual void Abort() = 0;
};

}  // namespace cv
