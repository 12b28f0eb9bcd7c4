/*
 * Serves scripted responses under one mutex and one condition variable, which the test and the
 * requesting threads share. A body request copies its response, delivers the chunks in order and
 * may park at a hold; the test sees this through WaitUntilHeld and ends it with Release or Abort.
 * The request lists and the peak of concurrent bodies are kept as the requests run.
 */
#include "platform/testing/fake_http_client.h"

#include <algorithm>

namespace cv {

void FakeHttpClient::Script(const std::string& url, FakeResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[url] = std::move(response);
}

void FakeHttpClient::FailSessions(bool fail, const std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failSessions_ = fail;
  sessionError_ = error;
}

void FakeHttpClient::Release(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  released_.insert(url);
  changed_.notify_all();
}

bool FakeHttpClient::WaitUntilHeld(const std::string& url, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return held_.count(url) != 0; });
}

std::vector<std::string> FakeHttpClient::BodyRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bodyRequests_;
}

std::vector<std::string> FakeHttpClient::SizeRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sizeRequests_;
}

int FakeHttpClient::MaxBodiesAtOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxBodies_;
}

FakeResponse FakeHttpClient::ResponseFor(const std::string& url) const {
  auto found = scripts_.find(url);
  if (found != scripts_.end()) return found->second;
  FakeResponse response;
  // For "abc" the length is "3" and the body is one chunk, "abc".
  response.lengthText = std::to_string(url.size());
  response.chunks = {url};
  return response;
}

bool FakeHttpClient::OpenSession(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failSessions_) return true;
  error = sessionError_;
  return false;
}

bool FakeHttpClient::RequestSize(const char* url, std::string& lengthText) {
  std::lock_guard<std::mutex> lock(mutex_);
  sizeRequests_.push_back(url);
  const FakeResponse response = ResponseFor(url);
  if (!response.lengthText) return false;
  lengthText = *response.lengthText;
  return true;
}

HttpResult FakeHttpClient::RequestBody(const char* url, const HttpChunkHandler& onChunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failSessions_) return {HttpOutcome::kNoSession, sessionError_};
  // A copy, because the lock is dropped during the handler and Script may replace the entry
  // meanwhile.
  const FakeResponse response = ResponseFor(url);
  bodyRequests_.push_back(url);
  maxBodies_ = std::max(maxBodies_, ++bodiesNow_);
  HttpResult result{response.end, response.end == HttpOutcome::kComplete ? "" : response.error};
  const int count = static_cast<int>(response.chunks.size());
  // One turn more than there are chunks, so that a hold or an abort can still take effect after
  // the last one: with 2 chunks, k == 2 is the turn before ending.
  for (int k = 0; k <= count; ++k) {
    if (k == response.holdBeforeChunk) {
      held_.insert(url);
      changed_.notify_all();
      changed_.wait(lock, [&] { return aborted_ || released_.count(url) != 0; });
      held_.erase(url);
      // Uses up one release only, so two Release calls let two holds go by.
      if (released_.count(url) != 0) released_.erase(released_.find(url));
    }
    if (aborted_) {
      result = {HttpOutcome::kReadFailed, "aborted"};
      break;
    }
    if (k == count) break;
    const std::string& chunk = response.chunks[k];
    // Unlocked so that the handler can call this client and other requests can proceed.
    lock.unlock();
    const bool goOn = onChunk(chunk.data(), chunk.size());
    lock.lock();
    if (!goOn) {
      result = {HttpOutcome::kStopped, ""};
      break;
    }
  }
  --bodiesNow_;
  return result;
}

void FakeHttpClient::Abort() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stays set, so later body requests are cut off before their first chunk too.
  aborted_ = true;
  changed_.notify_all();
}

}  // namespace cv
