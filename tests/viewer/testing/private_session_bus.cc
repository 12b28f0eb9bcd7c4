#include "tests/viewer/testing/private_session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/viewer/x11_viewer_session.h"

extern char** environ;

namespace cv::x11test {

using namespace std::chrono_literals;

namespace {
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  // These pointers reach into the by-value args, which outlives the spawn call; the null that
  // follows ends the list.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The program is not looked up on PATH, so args[0] must be a path. A failed spawn leaves pid_ at
  // -1, which makes started() false and the destructor do nothing.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Blocks until the child has ended, so a child that ignores SIGTERM would hang here.
  waitpid(pid_, nullptr, 0);
}

PrivateSessionBus::PrivateSessionBus(const std::string& dir) : dir_(dir) {
  const std::string config = dir + "/bus.conf";
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << dir
                        << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                           "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
                               "--nopidfile"},
      dir + "/bus.out");
  // A loaded machine starts it slowly.
  if (!daemon_->started() || !WaitUntil([&] { return Exists(dir + "/bus"); }, 20s, kLookPause)) {
    error_ = "dbus-daemon did not start: " + Shell("cat " + dir + "/bus.out");
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/bus").c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  standIns_.clear();
  daemon_.reset();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool PrivateSessionBus::StartStandIn(const std::string& program, const std::string& record) {
  const std::string output = record + ".out";
  standIns_.push_back(
      std::make_unique<ChildProcess>(std::vector<std::string>{program, record}, output));
  if (standIns_.back()->started() && WaitUntil([&] { return Exists(record); }, 20s, kLookPause))
    return true;
  error_ = program + " did not come onto the bus within 20 s: " + Shell("cat " + output);
  return false;
}

std::vector<std::string> RecordLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace cv::x11test
