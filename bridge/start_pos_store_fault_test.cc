// The store under failing files and under several threads at once.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/start_pos_store.h"
#include "bridge/start_pos_test_support.h"

namespace cv::store_test {
namespace {

const std::vector<Rec> kOld = {{1, 10, "a", "One"}, {2, 20, "b", "Two"}};

std::string OpenFailure(const fs::path& store) {
  return "SetStartPos: Unable to open file " + store.string();
}
std::string WriteFailure(const fs::path& store) {
  return "SetStartPos: Unable to write file " + store.string();
}

// A file that exists but cannot be opened for update is never emptied or
// replaced: the write is logged and lost.
TEST(StartPosStoreFaults, ExistingFileThatCannotBeOpenedIsLeftAlone) {
  TempDir tmp;
  WriteBytes(tmp.store(), Bytes(kOld));
  ProbeFiles files;
  files.faults.openFails = true;  // as a read-only file for an unprivileged user
  StartPosStore store(files, &RecordLog);
  const std::string dir = tmp.path().string();
  TakeLog();
  store.SavePlayerStartPos(dir.c_str(), "3", "Three", "", [] { return 30; });
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SavePlayerStartPos 3 Three setting 30",
                                                 OpenFailure(tmp.store())}));
  EXPECT_EQ(store.GetStartPos(dir.c_str(), "1"), -1);
  ExpectFile(ReadBytes(tmp.store()), kOld);

  // The same with the real files: a directory in the file's place.
  TempDir other;
  ASSERT_TRUE(fs::create_directory(other.store()));
  StartPosStore real(PosixStoreFiles(), &RecordLog);
  TakeLog();
  real.WriteStartPos(other.path().c_str(), "3", "Three", 30, "");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{OpenFailure(other.store())});
  EXPECT_TRUE(fs::is_directory(other.store()));

  // And a real read-only file, where permissions bind this user.
  if (geteuid() != 0) {
    TempDir ro;
    WriteBytes(ro.store(), Bytes(kOld));
    fs::permissions(ro.store(), fs::perms::owner_read);
    real.WriteStartPos(ro.path().c_str(), "3", "Three", 30, "");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{OpenFailure(ro.store())});
    ExpectFile(ReadBytes(ro.store()), kOld);
  }
}

// A directory where nothing can be created: reads give -1, the write is
// logged, nothing appears.
TEST(StartPosStoreFaults, UnwritableDirectory) {
  TempDir tmp;
  WriteBytes(tmp.path() / "plain", "not a directory");
  std::vector<fs::path> dirs = {tmp.path() / "plain"};  // ENOTDIR, also for root
  if (geteuid() != 0) {
    fs::create_directory(tmp.path() / "locked");
    fs::permissions(tmp.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    dirs.push_back(tmp.path() / "locked");
  }
  for (const fs::path& dir : dirs) {
    SCOPED_TRACE(dir.string());
    StartPosStore store(PosixStoreFiles(), &RecordLog);
    TakeLog();
    EXPECT_EQ(store.GetStartPos(dir.c_str(), "4"), -1);
    store.SetStartPos(dir.c_str(), "4", "Four", "");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"GetStartPos 4 returning -1",
                                                   "SetStartPos Four setting -1",
                                                   OpenFailure(dir / kStoreFileName)}));
    EXPECT_FALSE(fs::exists(dir / kStoreFileName));
  }
}

// Write, close and read failures: one log line, the old records intact, no
// torn record at the end, and recCache does not answer with what was lost.
TEST(StartPosStoreFaults, FailedWritesKeepOldRecords) {
  const struct {
    const char* name;
    Faults faults;
    const char* id;  // "2": rewrite in place; "3": append
    std::vector<Rec> after;
  } cases[] = {
      {"disk full on append", {.writeBytesBeforeFail = 0}, "3", kOld},
      {"torn append is cut off", {.writeBytesBeforeFail = 70}, "3", kOld},
      {"in-place rewrite refused", {.writeBytesBeforeFail = 0}, "2", kOld},
      {"read error while looking for the key", {.readFails = true}, "3", kOld},
      // The bytes went out but the close failed: the file may or may not hold
      // them, the caller is told by the log and the cache forgets them.
      {"close fails", {.closeFails = true}, "3", {kOld[0], kOld[1], {3, 99, "", "New"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    WriteBytes(tmp.store(), Bytes(kOld));
    ProbeFiles files;
    files.faults = c.faults;
    StartPosStore store(files, &RecordLog);
    const std::string dir = tmp.path().string();
    TakeLog();
    store.WriteStartPos(dir.c_str(), c.id, "New", 99, "");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{WriteFailure(tmp.store())});
    ExpectFile(ReadBytes(tmp.store()), c.after);

    // Whether from recCache or from the file, the answer is what the file holds.
    files.faults = {};
    const std::int32_t held = c.after.size() > kOld.size() ? 99 : std::string(c.id) == "2" ? 20 : 0;
    EXPECT_EQ(store.ReadStartPos(dir.c_str(), c.id), held);
  }
}

// Several threads store distinct and equal keys at once, through all four
// operations: every key ends up in the file exactly once and every record
// is whole (its texts and position come from one call).
TEST(StartPosStoreThreads, ConcurrentStoresKeepEveryKeyOnceAndWhole) {
  TempDir tmp;  // no file yet: the threads also race to create it
  ProbeFiles files;
  files.faults.slowReads = true;
  StartPosStore store(files, &RecordLog);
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
