/*
 * Puts a listening Unix socket at a given path and, unless connections are to hang unanswered,
 * runs one thread that polls it. That thread accepts each client and either closes it or keeps it
 * until its delay is over, then connects it to the real bus and copies bytes both ways. The
 * connection list belongs to the thread while it runs. An eventfd tells it to end, and the
 * listening socket has to stay open until it has.
 */
#include "tests/viewer/testing/broken_session_bus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace cv::x11test {

namespace {

using Clock = std::chrono::steady_clock;

// False when the path and its terminating null don't fit into sun_path. On Linux that holds 108
// bytes, so 107 characters pass and 108 are refused.
bool FillAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int Connect(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Copies what `from` has into `to`; false once either has gone.
bool Pass(int from, int to) {
  char buffer[65536];
  const ssize_t got = read(from, buffer, sizeof buffer);
  if (got <= 0) return false;
  // A stream socket may take fewer bytes than offered: if 65536 were read and the first write
  // takes 40000, the next round sends the other 25536.
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t wrote = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

}  // namespace

// The thread of a closing or late bus: takes connections, closes them or
// holds them and then relays them, until told to stop.
struct BrokenSessionBus::Loop {
  struct Connection {
    int client = -1;
    int upstream = -1;  // -1 while held back
    Clock::time_point relayAt;
  };

  Loop(int listening, Kind kind, std::string relayTo, std::chrono::milliseconds delay)
      : listening(listening), kind(kind), relayTo(std::move(relayTo)), delay(delay) {
    stop = eventfd(0, EFD_CLOEXEC);
    // Started last, because Run reads `stop` and the other members at once.
    thread = std::thread([this] { Run(); });
  }
  ~Loop() {
    // An eventfd takes an 8-byte count. Run never reads it back, so the descriptor stays readable
    // and a wake-up sent while the thread is busy is still seen at its next poll.
    const std::uint64_t one = 1;
    (void)!write(stop, &one, sizeof one);
    // Only after the join may this thread touch the connections, or close the `stop` that poll
    // waits on.
    thread.join();
    for (Connection& connection : connections) Drop(connection);
    close(stop);
  }

  static void Drop(Connection& connection) {
    if (connection.client >= 0) close(connection.client);
    if (connection.upstream >= 0) close(connection.upstream);
    connection.client = connection.upstream = -1;
  }

  void Run() {
    for (;;) {
      // Rebuilt each round: slots 0 and 1 are fixed, then two slots for each relayed connection,
      // in list order. Held ones have no slot and only shorten the timeout.
      std::vector<pollfd> fds = {{stop, POLLIN, 0}, {listening, POLLIN, 0}};
      int timeoutMs = -1;
      const Clock::time_point now = Clock::now();
      for (Connection& connection : connections) {
        if (connection.upstream < 0) {
          // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning at 0. An overdue one is
          // clamped to 0, since a negative timeout would make poll wait without limit.
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection.relayAt - now);
          const int ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
          timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        } else {
          fds.push_back({connection.client, POLLIN, 0});
          fds.push_back({connection.upstream, POLLIN, 0});
        }
      }
      if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      // A client added here has no slot in `fds`, but it is still held, so the loop below skips it
      // without advancing `at` and the pairs stay aligned.
      if (fds[1].revents & POLLIN) Accept();
      std::size_t at = 2;
      for (Connection& connection : connections) {
        if (connection.upstream < 0) {
          if (Clock::now() >= connection.relayAt) {
            connection.upstream = Connect(relayTo);
            if (connection.upstream < 0) Drop(connection);
          }
          continue;
        }
        const short fromClient = fds[at++].revents, fromUpstream = fds[at++].revents;
        // Tests for any event, not just POLLIN: after a hang-up, Pass reads what is left and then
        // fails at end of file, which drops both sides.
        if ((fromClient && !Pass(connection.client, connection.upstream)) ||
            (fromUpstream && !Pass(connection.upstream, connection.client)))
          Drop(connection);
      }
      // Dropped entries are removed only now, as erasing inside the loop would invalidate its
      // iterator.
      std::erase_if(connections, [](const Connection& c) { return c.client < 0; });
    }
  }

  void Accept() {
    const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    if (kind == Kind::kClosing) {
      close(client);
      return;
    }
    connections.push_back({client, -1, Clock::now() + delay});
  }

  int listening;
  Kind kind;
  std::string relayTo;
  std::chrono::milliseconds delay;
  int stop = -1;
  std::vector<Connection> connections;
  std::thread thread;
};

BrokenSessionBus::BrokenSessionBus(const std::string& path, Kind kind, const std::string& relayTo,
                                   std::chrono::milliseconds delay)
    : path_(path) {
  sockaddr_un address;
  listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A socket file left at this path would make bind fail.
  unlink(path.c_str());
  if (listening_ < 0 || !FillAddress(path, &address) ||
      bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening_, 16) != 0) {
    error_ = "cannot listen on " + path + ": " + std::strerror(errno);
    return;
  }
  if (kind != Kind::kSilent) loop_ = std::make_unique<Loop>(listening_, kind, relayTo, delay);
}

BrokenSessionBus::~BrokenSessionBus() {
  // Ends the thread first, as it still polls and accepts on `listening_`.
  loop_.reset();
  if (listening_ >= 0) close(listening_);
  unlink(path_.c_str());
}

}  // namespace cv::x11test
