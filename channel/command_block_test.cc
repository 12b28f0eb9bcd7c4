#include "channel/command_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "channel/write_log.h"
#include "tests/support/private_block.h"

namespace cv {
namespace {

// Each test gets a shared-memory object of its own.
class CommandBlockTest : public ::testing::Test {
 protected:
  ViewerCommandBlock* PeerView() { return block_.PeerView(); }

  testing::PrivateBlock block_{"/cv_block_test_"};
};

TEST_F(CommandBlockTest, NameFollowsEnvironmentOnlyWhenValid) {
  EXPECT_EQ(CommandBlockName(), block_.name());
  for (const char* bad : {"", "/", "noslash", "/a/b"}) {
    setenv("CINEVO_BLOCK_NAME", bad, 1);
    EXPECT_EQ(CommandBlockName(), "/CV_VIEWER_CMDS") << bad;
  }
}

TEST_F(CommandBlockTest, ZeroFillRulesOfTheTwoVariants) {
  // Viewer creating a block: all zero, private to the user.
  ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kViewer));
  ViewerCommandBlock* peer = PeerView();
  for (size_t i = 0; i < kCommandBlockSize; ++i) ASSERT_EQ(reinterpret_cast<char*>(peer)[i], 0);
  struct stat st = {};
  int fd = shm_open(block_.name().c_str(), O_RDONLY, 0);
  fstat(fd, &st);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 432);

  // Viewer opening an existing block keeps its contents.
  std::strcpy(peer->szUrl, "file:///clip.mkv");
  peer->nStartPos = 125;
  ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kViewer));
  EXPECT_STREQ(CommandBlock()->szUrl, "file:///clip.mkv");
  EXPECT_EQ(CommandBlock()->nStartPos, 125);

  // Library opening it zero-fills everything, under a running viewer too.
  peer->nCmdSerial = 7;
  peer->nCmdAck = 5;
  ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kLibrary));
  for (size_t i = 0; i < kCommandBlockSize; ++i) ASSERT_EQ(reinterpret_cast<char*>(peer)[i], 0);
}

TEST_F(CommandBlockTest, RefusesObjectsThatAreNotOurs) {
  struct Case {
    mode_t mode;
    off_t size;
    bool refused;
  } cases[] = {{0600, 432, false}, {0600, 0, false},   {0644, 432, true},
               {0666, 432, true},  {0600, 4096, true}, {0600, 100, true}};
  for (const Case& c : cases) {
    shm_unlink(block_.name().c_str());
    int fd = shm_open(block_.name().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    fchmod(fd, c.mode);
    if (c.size) {
      ASSERT_EQ(ftruncate(fd, c.size), 0);
    }
    close(fd);
    std::string why;
    EXPECT_EQ(OpenCommandBlock(BlockOpenRule::kLibrary, &why), !c.refused)
        << std::oct << c.mode << " " << std::dec << c.size;
    EXPECT_EQ(why.empty(), !c.refused) << why;
  }
}

TEST(CommandHandOver, PollTakesOnlyTheLastOfSeveralCommands) {
  ViewerCommandBlock block{};
  int code = -1, arg = -1;
  EXPECT_FALSE(PollCommand(block, &code, &arg));

  PostCommand(block, 8, 30);
  PostCommand(block, 13, 0);
  EXPECT_EQ(block.nCmdSerial, 2u);
  ASSERT_TRUE(PollCommand(block, &code, &arg));
  EXPECT_EQ(code, 13);
  EXPECT_EQ(arg, 0);
  EXPECT_FALSE(PollCommand(block, &code, &arg));

  // The same command again after a poll is a new command.
  PostCommand(block, 13, 0);
  EXPECT_TRUE(PollCommand(block, &code, &arg));
  EXPECT_EQ(code, 13);
}

TEST(CommandHandOver, StaleSerialAfterViewerStartYieldsCodeZero) {
  ViewerCommandBlock block{};
  PostCommand(block, 59, 0);
  // A viewer starting now zeroes code and argument but not serial and ack.
  block.nViewerHeartbeat = 0;
  block.nCmdCode = 0;
  block.nCmdArg = 0;
  int code = -1, arg = -1;
  ASSERT_TRUE(PollCommand(block, &code, &arg));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(arg, 0);
}

// A post goes through five stores (nCmdWriting odd, code, argument, serial,
// nCmdWriting even). A poll between any two of them takes nothing, neither
// the old pair again nor a part of the new one; once the post has ended the
// next poll takes the new pair whole, once.
TEST(CommandHandOver, PollDuringAPostWaitsForItsEnd) {
  struct Step {
    const char* name;
    void (*store)(ViewerCommandBlock&);
  };
  const Step steps[] = {
      {"nCmdWriting odd", [](ViewerCommandBlock& b) { b.nCmdWriting = 3; }},
      {"code", [](ViewerCommandBlock& b) { b.nCmdCode = 13; }},
      {"argument", [](ViewerCommandBlock& b) { b.nCmdArg = 0; }},
      {"serial", [](ViewerCommandBlock& b) { b.nCmdSerial = 2; }},
  };
  for (std::size_t stopAfter = 0; stopAfter < std::size(steps); ++stopAfter) {
    SCOPED_TRACE(steps[stopAfter].name);
    ViewerCommandBlock block{};
    PostCommand(block, 8, 30);
    int code = -1, arg = -1;
    ASSERT_TRUE(PollCommand(block, &code, &arg));
    EXPECT_EQ(block.nCmdWriting, 2u);
    // The next post, caught after this step.
    for (std::size_t i = 0; i <= stopAfter; ++i) steps[i].store(block);
    code = arg = -1;
    EXPECT_FALSE(PollCommand(block, &code, &arg));
    EXPECT_EQ(block.nCmdAck, 1u);
    // It ends.
    for (std::size_t i = stopAfter + 1; i < std::size(steps); ++i) steps[i].store(block);
    block.nCmdWriting = 4;
    ASSERT_TRUE(PollCommand(block, &code, &arg));
    EXPECT_EQ(code, 13);
    EXPECT_EQ(arg, 0);
    EXPECT_EQ(block.nCmdAck, 2u);
    EXPECT_FALSE(PollCommand(block, &code, &arg));
  }
}

TEST(CommandHandOver, SerialWrapsAndResetKeepsAck) {
  ViewerCommandBlock block{};
  block.nCmdSerial = 0xFFFFFFFFu;
  block.nCmdAck = 0xFFFFFFFFu;
  PostCommand(block, 7, 1);
  EXPECT_EQ(block.nCmdSerial, 0u);
  int code, arg;
  ASSERT_TRUE(PollCommand(block, &code, &arg));
  EXPECT_EQ(code, 7);
  block.nCmdCode = 5;
  block.nCmdArg = 6;
  block.nCmdSerial = 9;
  ResetCommandFields(block);
  EXPECT_EQ(block.nCmdCode, 0);
  EXPECT_EQ(block.nCmdArg, 0);
  EXPECT_EQ(block.nCmdSerial, 0u);
  EXPECT_EQ(block.nCmdAck, 0u);
}

TEST(CommandHandOver, ReplyOnlyForCodeTwo) {
  ViewerCommandBlock block{};
  PostReply(block, 3, 9);
  EXPECT_EQ(block.nReplyCode, 0);
  PostReply(block, 2, 0);
  EXPECT_EQ(block.nReplyCode, 2);
  EXPECT_EQ(block.nReplyArg, 0);
  PostReply(block, 1, 4);
  EXPECT_EQ(block.nReplyCode, 2);
  EXPECT_EQ(block.nReplyArg, 0);
}

// Library and viewer in two processes, the library posting as fast as it
// can and the viewer polling as fast as it can: every command the viewer
// takes is a whole pair of one post, taken once, never older than the one
// before it, and the viewer ends on the last one.
TEST_F(CommandBlockTest, TwoProcessesTakeWholeCommandsOnceInOrderAndEndOnTheLast) {
  ASSERT_TRUE(OpenCommandBlock(BlockOpenRule::kLibrary));
  constexpr int kCommands = 200000;
  pid_t child = fork();
  if (child == 0) {
    ViewerCommandBlock* block = PeerView();
    for (int i = 1; i <= kCommands; ++i) PostCommand(*block, i, -i);
    _exit(0);
  }
  ViewerCommandBlock* block = CommandBlock();
  int last = 0, taken = 0, again = 0, backwards = 0, mixed = 0;
  // Polls until the last command, or until the library has ended and a poll
  // after its end found nothing more; the deadline only ends a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  bool ended = false;
  while (last != kCommands) {
    int code, arg;
    if (PollCommand(*block, &code, &arg)) {
      ++taken;
      if (code < last) ++backwards;
      if (code == last) ++again;
      if (arg != -code) ++mixed;
      last = code;
    } else if (ended) {
      break;
    } else if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;  // one more poll sees whatever it posted last
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      break;
    }
  }
  if (!ended) waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the library ended early";
  ASSERT_EQ(last, kCommands) << "the viewer never took the last command";
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(mixed, 0) << "pairs mixed from two posts";
  EXPECT_EQ(again, 0) << "commands taken early and again";
  EXPECT_GT(taken, 0);
  int code, arg;
  EXPECT_FALSE(PollCommand(*block, &code, &arg)) << "the last command was left for another poll";
}

}  // namespace
}  // namespace cv
