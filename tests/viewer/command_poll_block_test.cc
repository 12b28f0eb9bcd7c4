// The 250 ms poll through a real shared command block.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "channel/command_block.h"
#include "platform/testing/mem_env.h"
#include "viewer/core/testing/viewer_harness.h"

namespace cv {
namespace {

// Gives each test a real shared block, with the process id in its name to keep parallel runs
// apart.
class CommandPollBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "/cv_viewer_poll_test_" + std::to_string(getpid());
    // Must be set before the block is opened, since the variable names the object.
    setenv("CINEVO_BLOCK_NAME", name_.c_str(), 1);
    ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kLibrary));
  }
  void TearDown() override { shm_unlink(name_.c_str()); }
  std::string name_;
};

TEST_F(CommandPollBlockTest, OnlyTheLastOfTwoIsPerformedAndARepeatIsPerformedAgain) {
  ViewerCommandBlock& block = *CommandBlock();
  FakePlayer player;
  FakeWindowSystem windows;
  std::vector<std::string> trace;
  FakeDialogView view(&trace);
  RecordingLog log;
  ViewerCore core(player, windows, view, block, log);

  PostCommand(block, 6, 0);   // PAUSE_KEY, overwritten before the poll
  PostCommand(block, 13, 0);  // VOL_UP_KEY
  core.OnTimer(ViewerTimer::kCommandPoll);
  // Nothing was posted since the last poll, so this one must do nothing; a second run would give
  // 60 instead of 50 + 5 = 55.
  core.OnTimer(ViewerTimer::kCommandPoll);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"VOL_UP_KEY"});
  EXPECT_EQ(player.volume, 55);

  // Same code and argument as before: a poll that only looked for a changed code would miss it.
  PostCommand(block, 13, 0);
  core.OnTimer(ViewerTimer::kCommandPoll);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"VOL_UP_KEY", "VOL_UP_KEY"}));
  EXPECT_EQ(player.volume, 60);
  EXPECT_EQ(player.Actions(),
            (std::vector<std::string>{"settings.put_volume(55)", "settings.put_volume(60)"}));
}

}  // namespace
}  // namespace cv
