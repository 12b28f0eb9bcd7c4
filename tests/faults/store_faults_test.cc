// The start-position store when its files let it down. A table over files in
// memory with injected faults, as any user: the file cannot be opened for
// update, nothing can be created, the disk fills up, a write, read or close
// fails. Each time the records already stored keep their bytes, the failure
// is logged, and nothing claims a position the file does not hold. Then one
// smoke test per fault family on a real disk (a small tmpfs, where mounting
// is permitted; skipped otherwise).
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/start_pos_record.h"
#include "bridge/start_pos_store.h"
#include "platform/testing/mem_env.h"
#include "tests/faults/fault_support.h"

namespace cv::faults {
namespace {

std::string RecordBytes(std::int32_t key, std::int32_t position, const std::string& title) {
  StartPosRecord record{};
  ComposeRecord(&record, key, position, title.c_str(), "x");
  unsigned char bytes[kStartPosRecordSize];
  EncodeRecord(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// A store file of `count` records, keys 1..count, positions 10 * key.
std::string StoreOf(int count) {
  std::string bytes;
  for (int key = 1; key <= count; ++key)
    bytes += RecordBytes(key, 10 * key, "Title " + std::to_string(key));
  return bytes;
}

// What the bytes of a store file mean: "key:position:title" per record, then
// "+n" for n bytes of a torn tail.
std::string Meaning(const std::optional<std::string>& bytes) {
  if (!bytes) return "<missing>";
  std::string meaning;
  std::size_t at = 0;
  for (; at + kStartPosRecordSize <= bytes->size(); at += kStartPosRecordSize) {
    StartPosRecord record;
    DecodeRecord(reinterpret_cast<const unsigned char*>(bytes->data()) + at, &record);
    char title[kTitleBufferSize];
    CopyStoredTitle(record, title);
    meaning += std::to_string(record.nTitleId) + ":" + std::to_string(record.nStartPos) + ":" +
               title + "|";
  }
  return meaning + "+" + std::to_string(bytes->size() - at);
}

constexpr const char* kDir = "/data";
const std::string kPath = std::string(kDir) + "/" + kStoreFileName;
const std::string kOpenFailure = "SetStartPos: Unable to open file " + kPath;
const std::string kWriteFailure = "SetStartPos: Unable to write file " + kPath;

struct StoreFault {
  const char* name;
  std::optional<std::string> file;  // the file before; none: missing
  PathFaults faults;
  std::optional<long> freeSpace;
  const char* id;                // stored with SavePlayerStartPos(id, "New", "e", 99)
  std::vector<std::string> log;  // after "SavePlayerStartPos <id> New setting 99"
  const char* after;             // what the file means after (Meaning)
  std::int32_t readBack;         // GetStartPos(id) once the faults are gone
};

// kOld: records 1 and 2; "3" appends, "2" rewrites in place.
const std::string kOld = StoreOf(2);
constexpr const char* kOldMeaning = "1:10:Title 1|2:20:Title 2|+0";

const StoreFault kFaults[] = {
    // A file that exists but cannot be opened for update (read-only to this
    // user, or on a read-only mount) is never emptied or replaced.
    {"cannot open for update",
     kOld,
     {.openError = EACCES},
     {},
     "3",
     {kOpenFailure},
     kOldMeaning,
     0},
    {"read-only file system",
     kOld,
     {.openError = EROFS, .createError = EROFS},
     {},
     "3",
     {kOpenFailure},
     kOldMeaning,
     0},
    // A folder where nothing can be created: no file appears.
    {"cannot create", {}, {.createError = EACCES}, {}, "3", {kOpenFailure}, "<missing>", -1},
    {"folder is a file",
     {},
     {.openError = ENOTDIR, .createError = ENOTDIR},
     {},
     "3",
     {kOpenFailure},
     "<missing>",
     -1},
    // A full disk: no record is appended, and no torn tail stays behind;
    // a rewrite in place needs no room and still works.
    {"disk full on append", kOld, {}, 0, "3", {kWriteFailure}, kOldMeaning, 0},
    {"disk full half-way through the record", kOld, {}, 70, "3", {kWriteFailure}, kOldMeaning, 0},
    {"disk full, rewrite in place", kOld, {}, 0, "2", {}, "1:10:Title 1|2:99:New|+0", 99},
    {"disk full, first record of a new file", {}, {}, 0, "3", {kWriteFailure}, "+0", 0},
    {"write refused in place",
     kOld,
     {.writeBytesBeforeError = 0, .writeError = EIO},
     {},
     "2",
     {kWriteFailure},
     kOldMeaning,
     20},
    {"read error while looking for the key",
     kOld,
     {.readError = EIO},
     {},
     "3",
     {kWriteFailure},
     kOldMeaning,
     0},
    // The bytes went in but the close failed: the file may hold them, the
    // log says it failed, and the cache forgets the record.
    {"close fails",
     kOld,
     {.closeError = EIO},
     {},
     "3",
     {kWriteFailure},
     "1:10:Title 1|2:20:Title 2|3:99:New|+0",
     99},
};

TEST(StoreFaults, EachFaultIsLoggedAndKeepsTheStoredRecords) {
  for (const StoreFault& c : kFaults) {
    SCOPED_TRACE(c.name);
    MemEnv env;
    if (c.file) env.Put(kPath, *c.file);
    env.SetFaults(kPath, c.faults);
    env.SetFreeSpace(c.freeSpace);
    StartPosStore store(env);

    store.SavePlayerStartPos(kDir, c.id, "New", "e", [] { return 99; });
    std::vector<std::string> log = {"SavePlayerStartPos " + std::string(c.id) + " New setting 99"};
    log.insert(log.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(env.recorded_log().Take(), log);
    EXPECT_EQ(Meaning(env.Contents(kPath)), c.after);

    // Whether from recCache or from the file, the answer is what the file holds.
    env.ClearFaults();
    env.SetFreeSpace({});
    EXPECT_EQ(store.GetStartPos(kDir, c.id), c.readBack);
  }
}

// While the file cannot be opened every lookup reads as a missing file, and
// SetStartPos logs the -1 its lookup found; once it can be opened again
// everything that was there is still there.
TEST(StoreFaults, LookupsWhileTheFileCannotBeOpened) {
  MemEnv env;
  env.Put(kPath, StoreOf(3));
  env.SetFaults(kPath, {.openError = EROFS, .createError = EROFS});
  StartPosStore store(env);
  EXPECT_EQ(store.GetStartPos(kDir, "2"), -1);
  char title[kTitleBufferSize];
  store.GetStartPosTitle(kDir, "2", title);
  EXPECT_STREQ(title, "");
  store.SetStartPos(kDir, "2", "Two", "e");
  EXPECT_EQ(env.recorded_log().Take(),
            (std::vector<std::string>{"GetStartPos 2 returning -1", "GetStartPosTitle returning ",
                                      "SetStartPos Two setting -1", kOpenFailure}));
  env.ClearFaults();
  EXPECT_EQ(store.GetStartPos(kDir, "2"), 20);
  EXPECT_EQ(env.Contents(kPath), StoreOf(3));
}

// ---- on a real disk --------------------------------------------------------

TEST(StoreFaultsOnDisk, DiskFillsUpDuringAWrite) {
  SmallTmpfs disk(8192);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // 29 records fill 4060 bytes of the first page: the 30th needs a second page.
  const std::string before = StoreOf(29);
  const std::string path = disk.File(kStoreFileName);
  ASSERT_TRUE(WriteFile(path, before));
  ASSERT_TRUE(disk.FillUp());
  const char* dir = disk.path().c_str();
  StartPosStore store(RealDisk());
  g_log.Take();

  store.SavePlayerStartPos(dir, "30", "Thirty", "e", [] { return 300; });
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"SavePlayerStartPos 30 Thirty setting 300",
                                                    "SetStartPos: Unable to write file " + path}));
  EXPECT_EQ(store.GetStartPos(dir, "30"), 0) << "the lost record is not claimed from the cache";

  store.SavePlayerStartPos(dir, "7", "Seven again", "e", [] { return 777; });
  EXPECT_EQ(store.GetStartPos(dir, "7"), 777);

  ASSERT_EQ(unlink(disk.File("filler").c_str()), 0);
  store.SavePlayerStartPos(dir, "30", "Thirty", "e", [] { return 300; });
  EXPECT_EQ(ReadFile(path).size(), 30 * kStartPosRecordSize);
  EXPECT_EQ(store.GetStartPos(dir, "1"), 10);
  EXPECT_EQ(store.GetStartPos(dir, "30"), 300);
}

TEST(StoreFaultsOnDisk, StoreOnAReadOnlyMount) {
  SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string before = StoreOf(3);
  const std::string path = disk.File(kStoreFileName);
  ASSERT_TRUE(WriteFile(path, before));
  ASSERT_TRUE(disk.SetReadOnly(true));
  const char* dir = disk.path().c_str();
  StartPosStore store(RealDisk());
  g_log.Take();

  EXPECT_EQ(store.GetStartPos(dir, "2"), -1);
  store.SavePlayerStartPos(dir, "9", "Nine", "e", [] { return 90; });
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"GetStartPos 2 returning -1",
                                                    "SavePlayerStartPos 9 Nine setting 90",
                                                    "SetStartPos: Unable to open file " + path}));
  EXPECT_EQ(ReadFile(path), before);
  ASSERT_TRUE(disk.SetReadOnly(false));
  EXPECT_EQ(store.GetStartPos(dir, "3"), 30);
}

}  // namespace
}  // namespace cv::faults
