#include "viewer/player/session_bus.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusError>
#include <cstdlib>

namespace cv {

namespace {

// Without an address libdbus would fall back to "autolaunch:", which may
// start a bus of its own for this one process (dbus-launch); a bus that no
// desktop listens on helps nobody.
bool SessionBusAddressKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info = {};
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
         S_ISSOCK(info.st_mode);
}

}  // namespace

std::optional<std::string> SessionBusMissing() {
  if (!SessionBusAddressKnown()) return "no session bus";
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) return std::nullopt;
  return "no session bus (" + bus.lastError().message().toStdString() + ")";
}

}  // namespace cv
