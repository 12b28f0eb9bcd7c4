// printf-style formatting into a string of whatever length it needs: the
// one helper behind the log lines and the viewer's texts.
#pragma once

#include <cstdarg>
#include <string>

namespace cv {

std::string FormatTextV(const char* format, va_list args);

[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

}  // namespace cv
