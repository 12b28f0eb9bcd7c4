// The desktop's session bus, as the viewer uses it: chosen once before Qt
// starts (a bus that gives no first answer within a second is not used at
// all, neither by Qt nor by the viewer), and reached by the ways of keeping
// the screen on from a thread of their own (session_bus_thread.h).
#pragma once

#include <optional>
#include <string>

namespace cv {

// Before Qt starts, once: whether the viewer uses the session bus
// (ChooseSessionBus over this process's address and a Hello through
// libdbus). When it does not, Qt is kept off the bus: its address is
// replaced by one that libdbus refuses at once, so that neither Qt's
// accessibility bridge nor its platform theme waits on the bus.
void SettleSessionBus();

// Why the viewer runs without the session bus, as SettleSessionBus found;
// nothing when it uses it, or when nothing was settled. Never waits.
std::optional<std::string> SessionBusUnused();

// On the session bus thread: nothing when Qt's connection to the session
// bus is up, else why not ("no session bus", with the reason where there is
// one).
std::optional<std::string> SessionBusMissing();

// How long a call on the session bus may take.
constexpr int kSessionBusCallTimeoutMs = 2000;

}  // namespace cv
