// Whether the viewer uses the desktop's session bus: decided before Qt
// starts, within a short bound and off the calling thread, so that a bus
// that accepts connections and never answers can hold up nothing of the
// viewer's. Plain C++ over the question asked of the bus (in the viewer,
// SessionBusSilence), so that the decision is tested with fakes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace cv {

// How long the viewer waits for the session bus's first answer.
inline constexpr std::chrono::milliseconds kSessionBusAnswerLimit{1000};

// Asks the bus at `address` for a first answer: nothing when it answered
// within `limit`, else why not. Meant to return within `limit`.
using SessionBusHello = std::function<std::optional<std::string>(const std::string& address,
                                                                 std::chrono::milliseconds limit)>;

// Nothing when the viewer uses the bus at `address`; else why it runs
// without one, as the ways of keeping the screen on name it: "no session
// bus" when there is no address, "no session bus (<why>)" when the bus did
// not answer. `hello` runs on a thread of its own, and is waited for at
// most half as long again as `limit`; one still asking then is left to end
// by itself, owning everything it touches.
std::optional<std::string> ChooseSessionBus(const std::optional<std::string>& address,
                                            const SessionBusHello& hello,
                                            std::chrono::milliseconds limit);

}  // namespace cv
