#include "bridge/block_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "viewer/core/viewer_text.h"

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

// The viewer reads the title at every refresh of its display, and the host
// may give a new one meanwhile: the two copies meet only through atomics.
// The viewer's read follows the host's write with nothing between them that
// orders the two (a relaxed flag), so ThreadSanitizer (label threaded) fails
// a plain copy on either side; whatever the read sees is text of the field.
TEST(BlockAccessTest, ATitleGivenWhileTheViewerReadsItMeetsOnlyThroughAtomics) {
  ViewerCommandBlock block{};
  LaunchState launch;
  const std::string longTitle(kTitleFieldSize - 1, 'a');
  std::atomic<int> given{0};
  std::thread host([&] {
    for (int i = 1; i <= 200; ++i) {
      ActivatePlayer(&block, launch, "http://h/x", i % 2 ? longTitle.c_str() : "bb", i);
      given.store(i, std::memory_order_relaxed);
    }
  });
  for (int seen = 0; seen < 200;) {
    const int now = given.load(std::memory_order_relaxed);
    if (now == seen) continue;
    seen = now;
    const std::string title = FieldText(block.szTitle);
    EXPECT_LT(title.size(), kTitleFieldSize);
    EXPECT_EQ(title.find_first_not_of("ab"), std::string::npos) << title;
  }
  host.join();
  EXPECT_EQ(FieldText(block.szTitle), "bb");
}

}  // namespace
}  // namespace cv
