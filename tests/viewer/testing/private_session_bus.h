// A session bus of a test's own (dbus-daemon, no service activation,
// nothing of the desktop's) and stand-in services on it, each a child
// process ended with the object. While the bus lives this process's
// DBUS_SESSION_BUS_ADDRESS names it, so the viewers it starts use it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace cv::x11test {

// One child process, its output into a file; ended (SIGTERM, then waited
// for) with this object.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> args, const std::string& output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class PrivateSessionBus {
 public:
  // Starts the bus with its socket in `dir`; `error()` tells what failed.
  explicit PrivateSessionBus(const std::string& dir);
  ~PrivateSessionBus();
  const std::string& error() const { return error_; }

  // Starts a stand-in program on the bus, which records its calls into
  // `record` and makes that file once its service is on the bus. False
  // (and error()) when it is not there within a generous bound.
  bool StartStandIn(const std::string& program, const std::string& record);

 private:
  std::string dir_;
  std::string error_;
  std::unique_ptr<ChildProcess> daemon_;
  std::vector<std::unique_ptr<ChildProcess>> standIns_;
};

// The lines of a record file (none when it is missing).
std::vector<std::string> RecordLines(const std::string& path);

}  // namespace cv::x11test
