#include "channel/command_wake.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "channel/command_block.h"
#include "channel/write_log.h"
#include "tests/support/private_block.h"

namespace cv {
namespace {

class CommandWakeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kLibrary)); }
  ViewerCommandBlock* PeerView() { return block_.PeerView(); }

  testing::PrivateBlock block_{"/cv_wake_test_"};
};

// The scheduler state of a process ('S' while it sleeps).
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// A viewer process asleep on the block is woken by the library's post, and
// by nothing less: the wait starts only once the child sleeps in it.
TEST_F(CommandWakeTest, APostWakesASleeperInAnotherProcess) {
  ViewerCommandBlock& block = *CommandBlock();
  const std::uint32_t seen = LoadField(block.nCmdWriting);
  pid_t child = fork();
  if (child == 0) {
    // A generous limit, only so that a missing wake fails instead of hanging.
    _exit(static_cast<int>(WaitForPost(*PeerView(), seen, 60000)));
  }
  while (ProcessState(child) != 'S') std::this_thread::sleep_for(std::chrono::milliseconds(1));
  PostCommand(block, 20, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PostWait::kWoken));
}

// A wait that begins after the word has moved returns at once, so a post
// between the look at the word and the wait is never slept through.
TEST_F(CommandWakeTest, AWaitOnAnOldValueReturnsAtOnce) {
  ViewerCommandBlock& block = *CommandBlock();
  const std::uint32_t seen = LoadField(block.nCmdWriting);
  PostCommand(block, 20, 0);
  EXPECT_EQ(WaitForPost(*PeerView(), seen), PostWait::kChanged);
}

}  // namespace
}  // namespace cv
