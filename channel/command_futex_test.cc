#include "channel/command_futex.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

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

// True while a process sleeps in a futex wait: its scheduler state is 'S'
// and the system call it is blocked in is futex.
bool SleepsInFutex(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S')
    return false;
  std::ifstream syscall(proc + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == SYS_futex;
}

// A viewer process asleep on the block is woken by the library's post, and
// by nothing less: the wait starts only once the child sleeps in it.
TEST_F(CommandFutexTest, APostWakesASleeperInAnotherProcess) {
  ViewerCommandBlock& block = *CommandBlock();
  const std::uint32_t seen = LoadField(block.nCmdWriting);
  pid_t child = fork();
  if (child == 0) {
    // A generous limit, only so that a missing wake fails instead of hanging.
    _exit(static_cast<int>(WaitForPost(*PeerView(), seen, 60000)));
  }
  if (!testing::WaitUntil([&] { return SleepsInFutex(child); }, std::chrono::seconds(30))) {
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
