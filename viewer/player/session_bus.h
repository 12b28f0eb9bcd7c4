// The desktop's session bus, as the ways of keeping the screen on reach it.
#pragma once

#include <optional>
#include <string>

namespace cv {

// Nothing when the session bus is connected, else why not ("no session
// bus", with the reason where there is one).
std::optional<std::string> SessionBusMissing();

// How long a call on the session bus may take.
constexpr int kSessionBusCallTimeoutMs = 2000;

}  // namespace cv
