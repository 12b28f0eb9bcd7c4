// The calls of some interfaces on the session bus that this process's
// DBUS_SESSION_BUS_ADDRESS names, addressed to any name, owned or not: a
// call to a service that nothing offers is seen too, as no stand-in can see
// it. dbus-monitor does the watching (the bus lets its own user monitor it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/testing/private_session_bus.h"

namespace cv::x11test {

class BusMonitor {
 public:
  // Returns once the monitor watches; `error()` tells what failed. Its
  // output goes into `dir`.
  BusMonitor(const std::string& dir, const std::vector<std::string>& interfaces);
  const std::string& error() const { return error_; }

  // "interface member" for each call seen so far, in the bus's order.
  std::vector<std::string> Calls() const;

  // For once the callers have ended: waits until every connection that made
  // a call seen has left the bus (the bus has passed on all it sent), then
  // until a mark sent after that has come through the monitor. Every call
  // they made is then among Calls(). False (and error()) when not within a
  // generous bound.
  bool CaughtUp();

 private:
  // The monitor's lines, each split at its tabs.
  std::vector<std::vector<std::string>> Lines() const;
  bool Seen(const std::string& type, const std::string& member) const;

  std::string output_;
  std::string error_;
  std::unique_ptr<ChildProcess> process_;
  int marks_ = 0;
};

}  // namespace cv::x11test
