// The store under several threads at once (its failing files: tests/faults).
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/start_pos_store.h"
#include "bridge/testing/start_pos_test_support.h"

namespace cv::store_test {
namespace {

// Several threads store distinct and equal keys at once, through all four
// operations: every key ends up in the file exactly once and every record
// is whole (its texts and position come from one call).
TEST(StartPosStoreThreads, ConcurrentStoresKeepEveryKeyOnceAndWhole) {
  TempDir tmp;  // no file yet: the threads also race to create it
  ProbeEnv files;
  files.slowReads = true;
  StartPosStore store(files);
  const std::string dir = tmp.path().string();
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  constexpr int kSharedKeys = 5;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int shared = 1 + round % kSharedKeys;
        const int own = 100 + t * kRounds + round;  // stored once: a lost append shows
        for (int key : {shared, own}) {
          const std::string id = std::to_string(key);
          // Title, extra text and position all name the writing thread.
          const std::string title = "key " + id + " by " + std::to_string(t);
          const std::string extra = "t" + std::to_string(t);
          const std::int32_t position = t * 1000 + key;
          if (round % 3 == 2) {
            store.SetStartPos(dir.c_str(), id.c_str(), title.c_str(), extra.c_str());
          } else {
            store.SavePlayerStartPos(dir.c_str(), id.c_str(), title.c_str(), extra.c_str(),
                                     [&] { return position; });
          }
          store.GetStartPos(dir.c_str(), id.c_str());
          char result[kTitleBufferSize];
          store.GetStartPosTitle(dir.c_str(), id.c_str(), result);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  TakeLog();

  const std::optional<std::string> bytes = ReadBytes(tmp.store());
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size() % kStartPosRecordSize, 0u);
  std::set<std::int32_t> expected;
  for (int k = 1; k <= kSharedKeys; ++k) expected.insert(k);
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r) expected.insert(100 + t * kRounds + r);
  std::map<std::int32_t, int> seen;
  for (std::size_t at = 0; at < bytes->size(); at += kStartPosRecordSize) {
    StartPosRecord record;
    DecodeRecord(reinterpret_cast<const unsigned char*>(bytes->data()) + at, &record);
    ++seen[record.nTitleId];
    const std::string title(record.szTitle, strnlen(record.szTitle, sizeof record.szTitle));
    const std::string extra(record.szExtra, strnlen(record.szExtra, sizeof record.szExtra));
    ASSERT_EQ(extra.substr(0, 1), "t") << title;
    const int writer = std::stoi(extra.substr(1));
    EXPECT_EQ(title, "key " + std::to_string(record.nTitleId) + " by " + std::to_string(writer));
    // SetStartPos keeps the position it found: one that a SavePlayerStartPos
    // wrote for this key, or 0 when it came first.
    EXPECT_TRUE(record.nStartPos == 0 || record.nStartPos % 1000 == record.nTitleId) << title;
  }
  EXPECT_EQ(seen.size(), expected.size());
  for (std::int32_t key : expected) EXPECT_EQ(seen[key], 1) << "key " << key;
}

}  // namespace
}  // namespace cv::store_test
