// One download: the size request, the body written chunk by chunk into the
// temporary file, and the move of the finished file to its destination.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/http_client.h"

namespace cv {

// In the process's current directory, shared by every fetch, overwritten by
// each one and left in place after a failed or cancelled one.
inline constexpr const char* kDownloadTempFile = "CinevoVideo.tmp";

// Fetches `url` into the temporary file and moves it to `destPath`. `total`
// and `loaded` are the slot's byte counts, written as the fetch goes (both
// held inside the signed 32-bit range rather than wrapping). `cancel` is
// looked at after every chunk and cleared when the fetch gives up for it.
// Every failure writes its log line and returns false; the destination is
// then left as it was.
bool FetchToFile(HttpClient& client, const char* url, const char* destPath,
                 std::atomic<std::int32_t>& total, std::atomic<std::int32_t>& loaded,
                 std::atomic<bool>& cancel);

// Moves a file: rename, or when the two lie on different file systems a copy
// into a new file beside the destination that then replaces it, and the
// removal of the source. False with the system's text; the destination is
// then untouched.
bool MoveFileTo(const char* from, const char* to, std::string& error);

}  // namespace cv
