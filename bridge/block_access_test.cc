#include "bridge/block_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace cv {
namespace {

TEST(BlockAccessTest, WithoutABlockOnlyTheLaunchFlagsChange) {
  LaunchState launch;
  SendCommand(nullptr, 7, 8);
  SetStatusBit(nullptr, 3, true);
  EXPECT_EQ(ActivatePlayer(nullptr, launch, "http://x/a.mp4", "A", 30), 1);
  EXPECT_TRUE(launch.bPlayerLaunched.load());
}

TEST(BlockAccessTest, SecondActivateReplacesTheTitleAndRearms) {
  ViewerCommandBlock block{};
  LaunchState launch;
  EXPECT_EQ(ActivatePlayer(&block, launch, "http://host/first-and-long.mp4", "First title", 90), 1);
  EXPECT_EQ(ActivatePlayer(&block, launch, "http://h/2", nullptr, -4), 1);
  EXPECT_STREQ(block.szUrl, "http://h/2");
  EXPECT_STREQ(block.szTitle, "");
  EXPECT_EQ(block.nStartPos, -4);
  EXPECT_TRUE(launch.bPlayerLaunched.load());
  EXPECT_EQ(launch.nLaunches.load(), 2u);  // the guard counts still cycles afresh
  // Command fields and heartbeats are not touched.
  EXPECT_EQ(block.nCmdSerial, 0u);
  EXPECT_EQ(block.nHostHeartbeat, 0u);
}

TEST(BlockAccessTest, ConcurrentStatusCallsNeverUndoEachOther) {
  ViewerCommandBlock block{};
  std::vector<std::thread> threads;
  for (int bit = 0; bit < 4; ++bit) {
    threads.emplace_back([&block, bit] {
      for (int i = 0; i < 20000; ++i) {
        SetStatusBit(&block, 1u << bit, true);
        SetStatusBit(&block, 1u << (bit + 4), i % 2 == 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Bits 0-3 are only ever set; bits 4-7 end cleared (the last call of each
  // thread clears its bit).
  EXPECT_EQ(LoadField(block.dwStatusBits), 0x0Fu);
}

}  // namespace
}  // namespace cv
