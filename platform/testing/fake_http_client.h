// A scripted HttpClient for tests: answers per URL, holds a body request at a
// chosen chunk until the test releases it, and records what was asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace cv {

struct FakeResponse {
  std::optional<std::string> lengthText;  // the size request's answer; none: it fails
  std::vector<std::string> chunks;        // the body, chunk by chunk
  HttpOutcome end =
      HttpOutcome::kComplete;  // after the chunks: kComplete, kOpenFailed or kReadFailed
  std::string error;           // the failure text
  int holdBeforeChunk =
      -1;  // wait for Release() before chunk k (k == chunks.size(): before ending)
};

class FakeHttpClient final : public HttpClient {
 public:
  // An unscripted URL answers with its own text as the body and its length.
  void Script(const std::string& url, FakeResponse response);
  // While set, OpenSession and RequestBody fail with kNoSession and `error`.
  void FailSessions(bool fail, const std::string& error = {});
  // Lets a held body request go on (also one that is not held yet).
  void Release(const std::string& url);
  // True once a body request for `url` waits at its hold.
  bool WaitUntilHeld(const std::string& url, std::chrono::milliseconds timeout);

  std::vector<std::string> BodyRequests() const;  // in the order they began
  std::vector<std::string> SizeRequests() const;
  int MaxBodiesAtOnce() const;

  bool OpenSession(std::string& error) override;
  bool RequestSize(const char* url, std::string& lengthText) override;
  HttpResult RequestBody(const char* url, const HttpChunkHandler& onChunk) override;
  void Abort() override;

 private:
  FakeResponse ResponseFor(const std::string& url) const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, FakeResponse> scripts_;
  std::set<std::string> held_;
  std::multiset<std::string> released_;
  std::vector<std::string> bodyRequests_;
  std::vector<std::string> sizeRequests_;
  int bodiesNow_ = 0;
  int maxBodies_ = 0;
  bool failSessions_ = false;
  std::string sessionError_;
  bool aborted_ = false;
};

}  // namespace cv
