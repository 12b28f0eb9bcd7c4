/*
 * Turns a child's death by signal into readable text for a test's failure message. The child has
 * to be started inside WithCoreDumps, with the environment built here if it uses AddressSanitizer,
 * or it may leave no core. After waitpid, CrashStacks takes the raw wait status, lets CoreFile
 * work out the core's path from the kernel's settings, and runs gdb on that file through a shell.
 * Each step that cannot go on returns its reason as text instead.
 */
#include "tests/support/child_core.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>

extern char** environ;

namespace cv::testing {
namespace {

// An unreadable or empty file gives an empty string.
std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Makes one shell word of the text. A single quote closes the quoting, is added escaped, and
// reopens it: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(could not run: " + command + ")\n";
  char buffer[65536];
  std::size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

}  // namespace

bool WithCoreDumps(const std::function<void()>& spawn) {
  rlimit before{};
  getrlimit(RLIMIT_CORE, &before);
  rlimit raised = before;
  // A process may raise its soft limit up to the hard one without privileges.
  raised.rlim_cur = before.rlim_max;
  setrlimit(RLIMIT_CORE, &raised);
  spawn();
  setrlimit(RLIMIT_CORE, &before);
  return raised.rlim_cur != 0;
}

std::vector<std::string> EnvironmentWithCoreDumps() {
  std::vector<std::string> environment;
  std::string asan = "ASAN_OPTIONS=disable_coredump=0";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An existing value is kept and the option appended, because the last setting of an option
    // wins. The entry is held back and added once after the loop, so the variable does not appear
    // twice.
    if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0)
      asan = std::string(*entry) + ":disable_coredump=0";
    else environment.emplace_back(*entry);
  }
  environment.push_back(asan);
  return environment;
}

std::string CoreFile(const std::string& program, pid_t pid, const std::string& dir,
                     std::string* why) {
  const std::string pattern = FirstLine("/proc/sys/kernel/core_pattern");
  if (!pattern.empty() && pattern[0] == '|') {
    *why = "kernel.core_pattern hands cores to a program (" + pattern + "), not to a file here";
    return "";
  }
  // The kernel's own name of the program: its file name, cut to 15 bytes.
  const std::string comm = program.substr(program.rfind('/') + 1).substr(0, 15);
  std::string path;
  bool hasPid = false;
  // Expands the pattern: with /bin/sh and pid 42, "core.%e.%p" becomes "core.sh.42". A specifier
  // other than %%, %p and %e ends the search with a reason, as a guessed name could point to the
  // wrong file.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      path += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case '%':
        path += '%';
        break;
      case 'p':
        path += std::to_string(pid);
        hasPid = true;
        break;
      case 'e':
        path += comm;
        break;
      default:
        *why = "kernel.core_pattern (" + pattern + ") names the core with %" + pattern[i] +
               ", which is not looked for";
        return "";
    }
  }
  if (path.empty()) path = "core";
  // The kernel adds the pid itself only when the pattern has no %p: "core" becomes "core.42".
  if (!hasPid && FirstLine("/proc/sys/kernel/core_uses_pid") == "1")
    path += "." + std::to_string(pid);
  // A relative name is resolved against the child's working folder, not this process's.
  return path[0] == '/' ? path : dir + "/" + path;
}

std::string CrashStacks(const std::string& program, pid_t pid, const std::string& dir, int status) {
  if (!WIFSIGNALED(status)) return "";
  const int signalNumber = WTERMSIG(status);
  const std::string text =
      "ended by signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber) + ")\n";
  std::string why;
  const std::string core = CoreFile(program, pid, dir, &why);
  // Comes before the core flag is tested, so that a pattern naming no file here is reported as the
  // reason.
  if (core.empty()) return text + "no core to show its threads: " + why + "\n";
  if (!WCOREDUMP(status)) {
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    return text + "no core dumped: the signal leaves none, or the core size limit (hard: " +
           std::to_string(limit.rlim_max) + ") allows none\n";
  }
  struct stat info {};
  if (stat(core.c_str(), &info) != 0) return text + "a core was dumped, but not to " + core + "\n";
  // The time limit keeps a hanging gdb from blocking the test, and -iex switches debuginfod off
  // before the program's symbols are loaded.
  const std::string gdb =
      "command -v gdb >/dev/null || { echo 'no gdb here to read it'; exit; }; "
      "timeout 120 gdb -batch -nx -iex 'set debuginfod enabled off' -ex 'thread apply all bt' ";
  return text + "its threads, from " + core + ":\n" +
         Output(gdb + Quoted(program) + " " + Quoted(core) + " 2>&1");
}

}  // namespace cv::testing
