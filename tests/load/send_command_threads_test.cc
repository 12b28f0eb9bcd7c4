// sendCommand from several host threads at once: every post counts in
// nCmdSerial and the block is left holding one whole posted command.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/block_access.h"
#include "channel/write_log.h"

namespace cv {
namespace {

TEST(SendCommandThreads, EveryPostCountsAndNoPairIsMixed) {
  constexpr int kThreads = 8, kPosts = 1000000;
  ViewerCommandBlock block{};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&block, &ready, t] {
      // All start at once, so that the posts really overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 1; i <= kPosts; ++i) SendCommand(&block, t * 10000000 + i, -(t * 10000000 + i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(LoadField(block.nCmdSerial), static_cast<std::uint32_t>(kThreads * kPosts));
  EXPECT_EQ(LoadField(block.nCmdArg), -LoadField(block.nCmdCode));
  EXPECT_EQ(LoadField(block.nCmdCode) % 10000000, kPosts) << "the last post of some thread";
}

}  // namespace
}  // namespace cv
