/*
 * Runs dbus-monitor as a child process writing to a file, and answers every question by reading
 * that file again from the start. The constructor waits until the monitor is in place, and Calls
 * then lists the method calls recorded so far. Since output arrives with a delay, CaughtUp should
 * come between the callers' end and a final look at Calls.
 */
#include "tests/viewer/testing/bus_monitor.h"

#include <chrono>
#include <fstream>
#include <set>

#include "tests/viewer/x11_viewer_session.h"

namespace cv::x11test {

using namespace std::chrono_literals;

namespace {

// dbus-monitor --profile: type, time, serial, sender, destination, path,
// interface, member.
constexpr std::size_t kType = 0, kSender = 3, kInterface = 6, kMember = 7;
// Used both in the monitor's match rule and in the signal CaughtUp sends; if the two differed, the
// mark would never show up.
constexpr const char* kMarkInterface = "org.cinevo.TestMark";

// A line with too few columns yields a static empty string, so the returned reference stays valid
// and callers need no length check.
const std::string& Field(const std::vector<std::string>& fields, std::size_t at) {
  static const std::string kNone;
  return at < fields.size() ? fields[at] : kNone;
}

}  // namespace

BusMonitor::BusMonitor(const std::string& dir, const std::vector<std::string>& interfaces)
    : output_(dir + "/monitor.txt") {
  std::vector<std::string> args{"/usr/bin/dbus-monitor", "--session", "--profile",
                                "type='signal',interface='" + std::string(kMarkInterface) + "'"};
  for (const std::string& interface : interfaces)
    args.push_back("type='method_call',interface='" + interface + "'");
  process_ = std::make_unique<ChildProcess>(std::move(args), output_);
  // A connection that becomes a monitor loses its name: from then on it
  // sees what it asked for.
  if (!process_->started() || !WaitUntil([&] { return Seen("sig", "NameLost"); }, 20s, kLookPause))
    error_ = "dbus-monitor did not start: " + Shell("cat " + output_);
}

// Empty columns are kept, so the indices above hold: "a", tab, tab, "b" gives three fields.
// Without another tab, substr takes the rest of the line.
std::vector<std::vector<std::string>> BusMonitor::Lines() const {
  std::vector<std::vector<std::string>> lines;
  std::ifstream file(output_);
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    for (std::string::size_type from = 0;;) {
      const std::string::size_type tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    lines.push_back(std::move(fields));
  }
  return lines;
}

bool BusMonitor::Seen(const std::string& type, const std::string& member) const {
  for (const std::vector<std::string>& fields : Lines())
    if (Field(fields, kType) == type && Field(fields, kMember) == member) return true;
  return false;
}

std::vector<std::string> BusMonitor::Calls() const {
  std::vector<std::string> calls;
  for (const std::vector<std::string>& fields : Lines())
    if (Field(fields, kType) == "mc")
      calls.push_back(Field(fields, kInterface) + " " + Field(fields, kMember));
  return calls;
}

// Callers are collected once, at entry, so one that makes its first call later isn't waited for.
// Each wait has its own 20 s bound: with three callers, the whole may take about 80 s before it
// fails.
bool BusMonitor::CaughtUp() {
  // The bus takes a connection's name away only after all the connection
  // sent: the monitor has been given each of its calls by then.
  std::set<std::string> callers;
  for (const std::vector<std::string>& fields : Lines())
    if (Field(fields, kType) == "mc") callers.insert(Field(fields, kSender));
  for (const std::string& caller : callers) {
    const bool left = WaitUntil(
        [&] {
          return Shell(
                     "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
                     "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" +
                     caller)
                     .find("false") != std::string::npos;
        },
        20s, kLookPause);
    if (!left) {
      error_ = caller + " is still on the bus";
      return false;
    }
  }
  // Numbered because the file keeps old marks: a second call waits for Mark2 and can't be
  // satisfied by the Mark1 already there.
  const std::string mark = "Mark" + std::to_string(++marks_);
  Shell("dbus-send --session --type=signal /org/cinevo/TestMark " + std::string(kMarkInterface) +
        "." + mark);
  if (WaitUntil([&] { return Seen("sig", mark); }, 20s, kLookPause)) return true;
  error_ = "the monitor did not pass " + mark + ": " + Shell("cat " + output_);
  return false;
}

}  // namespace cv::x11test
