// One finished log line at a time; the program writes them with WriteLog.
#pragma once

#include <functional>
#include <string>

namespace cv {

using LogSink = std::function<void(const std::string&)>;

}  // namespace cv
