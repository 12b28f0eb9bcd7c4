#include "channel/command_futex.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "channel/command_block.h"
#include "channel/write_log.h"
#include "tests/support/private_block.h"
#include "tests/support/wait_until.h"

namespace cv {
namespace {

class CommandFutexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kLibrary)); }
  ViewerCommandBlock* PeerView() { return block_.PeerView(); }

  testing::PrivateBlock block_{"/cv_wake_test_"};
};

// The system call a task is blocked in, as /proc tells it, while its
// scheduler state is 'S'; -1 otherwise.
long SleepingSyscall(const std::string& task) {
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return -1;
  std::ifstream syscall(task + "/syscall");
  long number = -1;
  return syscall >> number ? number : -1;
}

// The number /proc gives for the futex call: the kernel's own, which is not
// this program's SYS_futex when it runs under an emulator (qemu-user, a
// cross build's tests). Read off a thread of this process asleep in one.
long FutexCallNumber() {
  std::atomic<std::uint32_t> word{0};
  std::atomic<pid_t> tid{0};
  std::thread sleeper([&] {
    tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    while (word.load() == 0) syscall(SYS_futex, &word, FUTEX_WAIT, 0, nullptr, nullptr, 0);
  });
  long number = -1;
  const std::string task = "/proc/" + std::to_string(getpid()) + "/task/";
  testing::WaitUntil(
      [&] {
        return tid.load() != 0 &&
               (number = SleepingSyscall(task + std::to_string(tid.load()))) != -1;
      },
      std::chrono::seconds(30));
  word.store(1);
  syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
  sleeper.join();
  return number;
}

// True while a process sleeps in a futex wait.
bool SleepsInFutex(pid_t pid, long futexCall) {
  return SleepingSyscall("/proc/" + std::to_string(pid)) == futexCall;
}

// A viewer process asleep on the block is woken by the library's post, and
// by nothing less: the wait starts only once the child sleeps in it.
TEST_F(CommandFutexTest, APostWakesASleeperInAnotherProcess) {
  const long futexCall = FutexCallNumber();
  ASSERT_NE(futexCall, -1) << "no thread of this process seen asleep in a futex wait";
  ViewerCommandBlock& block = *CommandBlock();
  const std::uint32_t seen = LoadField(block.nCmdWriting);
  pid_t child = fork();
  if (child == 0) {
    // A generous limit, only so that a missing wake fails instead of hanging.
    _exit(static_cast<int>(WaitForPost(*PeerView(), seen, 60000)));
  }
  if (!testing::WaitUntil([&] { return SleepsInFutex(child, futexCall); },
                          std::chrono::seconds(30))) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the child never slept in its wait";
  }
  PostCommand(block, 20, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PostWait::kWoken));
}

// A wait that begins after the word has moved returns at once, so a post
// between the look at the word and the wait is never slept through.
TEST_F(CommandFutexTest, AWaitOnAnOldValueReturnsAtOnce) {
  ViewerCommandBlock& block = *CommandBlock();
  const std::uint32_t seen = LoadField(block.nCmdWriting);
  PostCommand(block, 20, 0);
  EXPECT_EQ(WaitForPost(*PeerView(), seen), PostWait::kChanged);
}

}  // namespace
}  // namespace cv
