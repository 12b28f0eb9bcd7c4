// Stand-ins for a desktop's session bus that does not work: a Unix socket
// that this process listens on, at a path of the test's choice.
// - kSilent: connections are taken (by the kernel, into the socket's queue)
//   and never read nor answered, as by a hung bus;
// - kClosing: each connection is closed as soon as it is made;
// - kLate: each connection is held for a while, then relayed to a real bus
//   (a PrivateSessionBus), which answers.
// The object ends its thread and every connection, and removes the socket.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace cv::x11test {

class BrokenSessionBus {
 public:
  enum class Kind { kSilent, kClosing, kLate };

  // `relayTo` and `delay` for kLate: the real bus's socket and how long
  // each connection is held before it is relayed there.
  BrokenSessionBus(const std::string& path, Kind kind, const std::string& relayTo = "",
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  ~BrokenSessionBus();
  BrokenSessionBus(const BrokenSessionBus&) = delete;
  BrokenSessionBus& operator=(const BrokenSessionBus&) = delete;

  // The bus's address, as DBUS_SESSION_BUS_ADDRESS names it.
  std::string address() const { return "unix:path=" + path_; }
  const std::string& error() const { return error_; }

 private:
  struct Loop;

  std::string path_;
  std::string error_;
  int listening_ = -1;
  std::unique_ptr<Loop> loop_;  // its thread, for kClosing and kLate
};

}  // namespace cv::x11test
