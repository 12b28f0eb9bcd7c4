// The diagnostic log: one time-stamped line per call in the deliverable's own
// file in the current directory, started afresh by each run. The file never
// outgrows kLogFileLimit: past it, the file becomes "<name>.1" (one old file
// kept) and a new one starts (platform/rotating_log_file.h).
#pragma once

#include <cstdint>

namespace cv {

inline constexpr std::int64_t kLogFileLimit = 10 * 1024 * 1024;

// Names the log file ("CinevoViewer.txt", "CinevoViewerJNI.txt"). Each
// deliverable calls this before its first line; until then lines are
// dropped. The name is copied and takes effect while the file is not open
// yet.
void SetLogFileName(const char* name);

// Writes "[hh:mm:ss.mmm] text\n" with one write. The text is never taken as
// a format; a null text is written as an empty one. Lines of different
// threads never mix. While the file cannot be opened the line is dropped and
// the next call tries again.
void WriteLog(const char* text);

}  // namespace cv
