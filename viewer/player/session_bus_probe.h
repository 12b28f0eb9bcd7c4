// The desktop's session bus as the viewer finds it before Qt starts: where
// it is, and whether it answers a first call within a bound. Plain libdbus
// on a private connection of its own, so that nothing of Qt's waits on it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace cv {

// The session bus's address: `busAddress` ($DBUS_SESSION_BUS_ADDRESS) when
// set, else the socket "bus" in `runtimeDir` ($XDG_RUNTIME_DIR) when
// `isSocket` says there is one; nothing when neither names a bus. (libdbus
// would then "autolaunch" a bus of its own for this one process, which no
// desktop listens on.)
std::optional<std::string> SessionBusAddress(
    const char* busAddress, const char* runtimeDir,
    const std::function<bool(const std::string&)>& isSocket);
// The same from this process's environment and file system.
std::optional<std::string> SessionBusAddress();

// Connects to the bus at `address` and says Hello, as every client of a bus
// must first: nothing when the bus answered within `limit`, else why not
// ("... did not answer within 1 s", "... closed the connection", ...).
// Returns within `limit`, but for the connect() itself, which the kernel
// may hold while the socket's queue of connections is full.
std::optional<std::string> SessionBusSilence(const std::string& address,
                                             std::chrono::milliseconds limit);

// "1 s", "1500 ms": a bound as the log names it.
std::string BoundText(std::chrono::milliseconds limit);

}  // namespace cv
