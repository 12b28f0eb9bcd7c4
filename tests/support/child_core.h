// A child process's core dump, for the failure message of a test whose
// child died of a signal: the child is started with core dumps on, and its
// threads' stacks are read from the core with gdb. The core lands where the
// machine's kernel.core_pattern puts it (a plain name such as "core" or
// "core.%p": the child's working folder); nothing of the machine's set-up is
// changed. Where no core can be had, the message says why.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace cv::testing {

// Runs `spawn` with the core size limit raised to its hard limit, so that the
// child started there (which inherits it) may leave a core; the limit is put
// back afterwards. False when the hard limit allows no core.
bool WithCoreDumps(const std::function<void()>& spawn);

// This process's environment for such a child: AddressSanitizer turns core
// dumps off unless told otherwise, so ASAN_OPTIONS gets disable_coredump=0.
std::vector<std::string> EnvironmentWithCoreDumps();

// The file the kernel writes the core of `pid` to, which ran `program` in
// `dir`; empty, with the reason in *why, when it names no file here.
std::string CoreFile(const std::string& program, pid_t pid, const std::string& dir,
                     std::string* why);

// For a failure message about a child that ended with wait status `status`:
// nothing when no signal ended it; else the signal and all its threads'
// stacks from its core (gdb -batch -ex "thread apply all bt"), or why there
// are none.
std::string CrashStacks(const std::string& program, pid_t pid, const std::string& dir, int status);

}  // namespace cv::testing
