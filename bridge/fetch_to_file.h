// One download: the size request, the body written chunk by chunk into the
// temporary file, and the move of the finished file to its destination.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/env.h"
#include "platform/http_client.h"

namespace cv {

// In the process's current directory, shared by every fetch, overwritten by
// each one and left in place after a failed or cancelled one.
inline constexpr const char* kDownloadTempFile = "CinevoVideo.tmp";

// Fetches `url` into the temporary file and moves it to `destPath`. `total`
// and `loaded` are the slot's byte counts, written as the fetch goes (both
// held inside the signed 32-bit range rather than wrapping). `cancel` is
// looked at after every chunk and cleared when the fetch gives up for it.
// Every failure writes its log line to the env's log and returns false; the
// destination is then left as it was.
bool FetchToFile(Env& env, HttpClient& client, const char* url, const char* destPath,
                 std::atomic<std::int32_t>& total, std::atomic<std::int32_t>& loaded,
                 std::atomic<bool>& cancel);

// Moves a file: rename, or when the two lie on different file systems a copy
// that replaces the destination whole, and the removal of the source. 0, or
// the errno value; the destination is then untouched.
int MoveFileTo(Env& env, const char* from, const char* to);

}  // namespace cv
