/*
 * Finds the session bus's address and tests whether a bus there answers. The address comes from
 * the environment, or else from a socket in the runtime folder. The test opens a private
 * connection, sends Hello and pumps the connection until the reply, a disconnect or the deadline.
 * An empty result means the bus answered; any other is the reason as text.
 */
#include "viewer/player/session_bus_probe.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

namespace cv {

namespace {

using Clock = std::chrono::steady_clock;

// The pieces of one Hello, let go of in the right order whichever way it
// ends.
struct Hello {
  DBusConnection* connection = nullptr;
  DBusMessage* call = nullptr;
  DBusPendingCall* pending = nullptr;
  DBusMessage* reply = nullptr;

  // Runs on every return, so members still null are skipped. The pending call is cancelled because
  // it may still be unanswered at the deadline, and a private connection has to be closed before
  // its last reference goes.
  ~Hello() {
    if (reply) dbus_message_unref(reply);
    if (pending) {
      dbus_pending_call_cancel(pending);
      dbus_pending_call_unref(pending);
    }
    if (call) dbus_message_unref(call);
    if (connection) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
    }
  }
};

}  // namespace

std::optional<std::string> SessionBusAddress(
    const char* busAddress, const char* runtimeDir,
    const std::function<bool(const std::string&)>& isSocket) {
  if (busAddress && *busAddress) return busAddress;
  if (!runtimeDir || !*runtimeDir) return std::nullopt;
  const std::string socket = std::string(runtimeDir) + "/bus";
  if (!isSocket(socket)) return std::nullopt;
  // The file test above needs the raw path, the address an escaped one: a space becomes %20. The
  // result is libdbus's memory, hence dbus_free.
  char* escaped = dbus_address_escape_value(socket.c_str());
  if (!escaped) return std::nullopt;
  std::string address = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return address;
}

std::optional<std::string> SessionBusAddress() {
  return SessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"),
                           [](const std::string& path) {
                             // A failed stat counts as no socket; a symbolic link to a socket
                             // counts as one.
                             struct stat info = {};
                             return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
                           });
}

std::string BoundText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  // 2000 gives "2 s", 300 gives "300 ms".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::optional<std::string> SessionBusSilence(const std::string& address,
                                             std::chrono::milliseconds limit) {
  // Taken before connecting, so time spent there shortens the wait for the reply.
  const Clock::time_point deadline = Clock::now() + limit;
  Hello hello;
  DBusError error;
  dbus_error_init(&error);
  hello.connection = dbus_connection_open_private(address.c_str(), &error);
  if (!hello.connection) {
    const std::string why = "cannot connect to " + address + " (" +
                            (error.message ? error.message : "no reason given") + ")";
    dbus_error_free(&error);
    return why;
  }
  // Otherwise libdbus would end the whole process when the bus drops the connection.
  dbus_connection_set_exit_on_disconnect(hello.connection, FALSE);
  hello.call =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  const int timeoutMs = static_cast<int>(limit.count());
  // On a connection already lost the send can succeed and still leave pending null, hence the
  // third test.
  if (!hello.call ||
      !dbus_connection_send_with_reply(hello.connection, hello.call, &hello.pending, timeoutMs) ||
      !hello.pending)
    return address + " closed the connection";
  // Not dbus_connection_send_with_reply_and_block (nor dbus_bus_register):
  // while the connection authenticates they wait without any bound. Each
  // turn here waits at most until the deadline.
  while (!dbus_pending_call_get_completed(hello.pending)) {
    // Worked out anew each turn, since a turn may end early after partial traffic. Rounding down
    // makes a last 0.6 ms count as 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return address + " did not answer within " + BoundText(limit);
    if (!dbus_connection_read_write_dispatch(hello.connection, static_cast<int>(left)))
      return address + " closed the connection";
  }
  hello.reply = dbus_pending_call_steal_reply(hello.pending);
  if (!hello.reply) return address + " did not answer within " + BoundText(limit);
  if (dbus_message_get_type(hello.reply) == DBUS_MESSAGE_TYPE_ERROR) {
    const char* name = dbus_message_get_error_name(hello.reply);
    // A reply that libdbus made up itself: the connection went, or the
    // pending call's own timeout came first.
    if (name && std::string(name) == DBUS_ERROR_NO_REPLY)
      return address + " did not answer within " + BoundText(limit);
    if (name && std::string(name) == DBUS_ERROR_DISCONNECTED)
      return address + " closed the connection";
    return address + " refused Hello (" + (name ? name : "an error") + ")";
  }
  return std::nullopt;
}

}  // namespace cv
