// A thin owner of one mpv handle with typed property reads and writes.
// Reads answer a fallback when mpv has no value; writes and commands that
// mpv refuses throw PlayerError carrying mpv's own error text. Without a
// handle (mpv could not be created) reads answer the fallback and writes do
// nothing. The player learns mpv's values from observed properties; it reads
// at set-up and for its log lines.
#pragma once

#include <mpv/client.h>

#include <initializer_list>
#include <string>

namespace cv {

class MpvClient {
 public:
  MpvClient();   // mpv_create; initialise after the options are set
  ~MpvClient();  // detaches the wakeup callback, then terminates mpv
  MpvClient(const MpvClient&) = delete;
  MpvClient& operator=(const MpvClient&) = delete;

  bool valid() const { return handle_ != nullptr; }
  mpv_handle* handle() const { return handle_; }

  // Before Initialize: a failing option throws.
  void SetOption(const char* name, const char* value);
  void Initialize();
  // Ends mpv; from then on the client behaves as one without a handle.
  void Reset();

  bool GetFlag(const char* name, bool fallback = false);
  double GetDouble(const char* name, double fallback = 0);
  long long GetInt(const char* name, long long fallback = 0);
  // mpv's text for the value; `fallback` for none or an empty one.
  std::string GetString(const char* name, const std::string& fallback = "");

  void SetFlag(const char* name, bool value);
  void SetDouble(const char* name, double value);
  void SetInt(const char* name, long long value);
  void Command(std::initializer_list<const char*> args);
  // A command whose result is a map: answers the integer under `key`, or
  // `fallback` when the result has none.
  long long CommandForInt(std::initializer_list<const char*> args, const char* key,
                          long long fallback);

  void Observe(const char* name, mpv_format format);
  // Called from mpv's threads; it must only hand work over to the UI thread.
  void SetWakeup(void (*callback)(void*), void* data);

 private:
  [[noreturn]] static void Fail(const std::string& what, int error);

  mpv_handle* handle_ = nullptr;
};

}  // namespace cv
