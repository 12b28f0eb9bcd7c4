/*
 * Owns one mpv handle and turns mpv's C calls into typed methods. Options go in first, then
 * Initialize; property access and commands follow. Methods that use the handle test it first, so
 * after Reset, or when mpv_create gave null, they do nothing or answer the fallback. Refused
 * writes and commands meet in Fail, which throws.
 */
#include "viewer/player/mpv_client.h"

#include <cstdint>
#include <vector>

#include "viewer/core/player.h"
#include "viewer/player/mpv_properties.h"

namespace cv {

MpvClient::MpvClient() : handle_(mpv_create()) {}

MpvClient::~MpvClient() { Reset(); }

// A second call returns at once because handle_ is null by then, so the destructor may follow an
// explicit Reset.
void MpvClient::Reset() {
  if (!handle_) return;
  // mpv runs the callback under the same lock that this takes, so once it
  // returns no callback is in flight any more.
  mpv_set_wakeup_callback(handle_, nullptr, nullptr);
  mpv_terminate_destroy(handle_);
  handle_ = nullptr;
}

void MpvClient::Fail(const std::string& what, int error) {
  throw PlayerError(what + ": " + mpv_error_string(error));
}

void MpvClient::SetOption(const char* name, const char* value) {
  if (!handle_) return;
  int rc = mpv_set_option_string(handle_, name, value);
  if (rc < 0) Fail(std::string("option ") + name, rc);
}

void MpvClient::Initialize() {
  if (!handle_) return;
  int rc = mpv_initialize(handle_);
  if (rc < 0) Fail("initialize", rc);
}

bool MpvClient::GetFlag(const char* name, bool fallback) {
  // MPV_FORMAT_FLAG makes mpv write an int, which would overrun a bool.
  int value = 0;
  if (!handle_ || mpv_get_property(handle_, name, MPV_FORMAT_FLAG, &value) < 0) return fallback;
  return value != 0;
}

double MpvClient::GetDouble(const char* name, double fallback) {
  double value = 0;
  if (!handle_ || mpv_get_property(handle_, name, MPV_FORMAT_DOUBLE, &value) < 0) return fallback;
  return value;
}

long long MpvClient::GetInt(const char* name, long long fallback) {
  std::int64_t value = 0;
  if (!handle_ || mpv_get_property(handle_, name, MPV_FORMAT_INT64, &value) < 0) return fallback;
  return value;
}

std::string MpvClient::GetString(const char* name, const std::string& fallback) {
  if (!handle_) return fallback;
  char* value = mpv_get_property_string(handle_, name);
  // The text is copied before mpv_free releases mpv's buffer. A null value becomes empty text, and
  // mpv_free accepts null.
  std::string text = value ? value : "";
  mpv_free(value);
  return text.empty() ? fallback : text;
}

void MpvClient::SetFlag(const char* name, bool value) {
  if (!handle_) return;
  int flag = value ? 1 : 0;
  int rc = mpv_set_property(handle_, name, MPV_FORMAT_FLAG, &flag);
  if (rc < 0) Fail(name, rc);
}

void MpvClient::SetDouble(const char* name, double value) {
  if (!handle_) return;
  int rc = mpv_set_property(handle_, name, MPV_FORMAT_DOUBLE, &value);
  if (rc < 0) Fail(name, rc);
}

void MpvClient::SetInt(const char* name, long long value) {
  if (!handle_) return;
  // mpv reads an int64_t through the pointer, and long long may be a distinct type, so the value
  // passes through a local of the exact type.
  int64_t number = value;
  int rc = mpv_set_property(handle_, name, MPV_FORMAT_INT64, &number);
  if (rc < 0) Fail(name, rc);
}

void MpvClient::Command(std::initializer_list<const char*> args) {
  if (!handle_) return;
  std::vector<const char*> argv(args);
  // mpv finds the end of the arguments by a null pointer, which the initializer list does not
  // carry.
  argv.push_back(nullptr);
  int rc = mpv_command(handle_, argv.data());
  if (rc < 0) Fail(args.size() ? *args.begin() : "command", rc);
}

long long MpvClient::CommandForInt(std::initializer_list<const char*> args, const char* key,
                                   long long fallback) {
  if (!handle_) return fallback;
  std::vector<const char*> argv(args);
  argv.push_back(nullptr);
  mpv_node result;
  int rc = mpv_command_ret(handle_, argv.data(), &result);
  if (rc < 0) Fail(args.size() ? *args.begin() : "command", rc);
  long long value = fallback;
  if (const mpv_node* entry = FindInMap(result, key)) {
    // The node's value is a union, so its format decides whether int64 may be read; a double or
    // text under the key leaves the fallback.
    if (entry->format == MPV_FORMAT_INT64) value = entry->u.int64;
  }
  mpv_free_node_contents(&result);
  return value;
}

void MpvClient::Observe(const char* name, mpv_format format) {
  if (handle_) mpv_observe_property(handle_, 0, name, format);
}

void MpvClient::SetWakeup(void (*callback)(void*), void* data) {
  if (handle_) mpv_set_wakeup_callback(handle_, callback, data);
}

}  // namespace cv
