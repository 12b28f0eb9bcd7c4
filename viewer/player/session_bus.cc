#include "viewer/player/session_bus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <cstdlib>

#include "viewer/player/session_bus_choice.h"
#include "viewer/player/session_bus_probe.h"

namespace cv {

namespace {

// An address of a transport that libdbus does not know: every connection
// to it fails at once, without touching a socket.
constexpr const char* kRefusedAddress = "disabled:";

// Written once by SettleSessionBus, before Qt and any thread of the
// viewer's start; only read afterwards.
std::optional<std::string>& Unused() {
  static std::optional<std::string> why;
  return why;
}

}  // namespace

void SettleSessionBus() {
  Unused() = ChooseSessionBus(SessionBusAddress(), SessionBusSilence, kSessionBusAnswerLimit);
  if (Unused()) setenv("DBUS_SESSION_BUS_ADDRESS", kRefusedAddress, 1);
}

std::optional<std::string> SessionBusUnused() { return Unused(); }

std::optional<std::string> SessionBusMissing() {
  if (Unused()) return Unused();
  // Without an address libdbus would fall back to "autolaunch:", which may
  // start a bus of its own for this one process (dbus-launch); a bus that no
  // desktop listens on helps nobody.
  if (!SessionBusAddress()) return "no session bus";
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) return std::nullopt;
  return "no session bus (" + bus.lastError().message().toStdString() + ")";
}

}  // namespace cv
