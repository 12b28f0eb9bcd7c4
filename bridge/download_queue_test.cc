/*
 * Drives the queue through a scripted HTTP client and checks what the worker leaves in the slots,
 * the files and the log. Most tests hold a fetch at a chosen chunk, change the table while the
 * worker is stuck there, then release it and wait until the worker has gone idle before looking at
 * the results. The log and the temporary file are shared through the current directory, so the
 * tests rely on running one after another in one process. The last test leaves the queue out and
 * checks the move between two file systems directly.
 */
#include "bridge/download_queue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/fetch_to_file.h"
#include "bridge/testing/queue_test_support.h"
#include "platform/testing/fake_http_client.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::LogWatch;
using testing::ReadFile;
using testing::WaitUntil;
using testing::WriteFile;

// Every test runs in one private directory: the log and "CinevoVideo.tmp"
// live in the current directory.
class QueueDirectory : public ::testing::Environment {
 public:
  // A fatal failure here makes gtest skip the tests, so none of them writes into the directory the
  // program was started from.
  void SetUp() override {
    dir = testing::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override { testing::RemoveTree(dir); }
  // Static, so that Dest() can reach it without the instance, which gtest owns and deletes.
  static inline std::string dir;
};
// The variable exists only to run the registration during static initialisation, before gtest
// starts its tests.
const auto* const kDirectory = ::testing::AddGlobalTestEnvironment(new QueueDirectory);

// Call it from inside a test: until SetUp has run, `dir` is empty and the result would be a path
// under the root.
std::string Dest(const std::string& name) { return QueueDirectory::dir + "/" + name; }

// Looks at the worker flag only. A line the worker logs as it ends has to be waited for
// separately.
bool Idle(const DownloadQueue& queue) {
  return WaitUntil([&] { return !queue.WorkerRunning(); });
}

std::string Str(int n) { return std::to_string(n); }

TEST(DownloadQueue, AddsUpToTwentyAndRefusesDuplicatesAndNonNumbers) {
  FakeHttpClient client;
  // The hold before the first chunk keeps slot 0 occupied after the size request, so the table can
  // be filled to exactly 20.
  client.Script("u100", {.lengthText = "4", .chunks = {"u100"}, .holdBeforeChunk = 0});
  DownloadQueue queue(testing::QueueEnv(), client);
  LogWatch log;

  EXPECT_EQ(queue.getActiveQueueIndex(), 20);
  ASSERT_EQ(queue.QueueForDownload("u100", "100", Dest("d100").c_str()), 1);
  ASSERT_TRUE(client.WaitUntilHeld("u100", 10s));
  EXPECT_EQ(queue.getActiveQueueIndex(), 0);
  // Ids 101 to 119 go to slots 1 to 19, because the held entry still owns slot 0.
  for (int id = 101; id < 120; ++id) {
    EXPECT_EQ(queue.QueueForDownload(("u" + Str(id)).c_str(), Str(id).c_str(),
                                     Dest("d" + Str(id)).c_str()),
              1);
  }
  // The duplicate check comes before the search for room: 100 and 107 are reported as already
  // queued even though the table is full. "abc" reads as 0, which no slot holds while all are
  // taken, so it gets the other line.
  struct Refusal {
    const char* idText;
    const char* line;
  };
  // With the table full every refusal is for want of room; "abc", "" and
  // "0" all read as id 0.
  for (const Refusal& r : {Refusal{"100", "Not added, already in queue..."},  // the active entry
                           Refusal{"107", "Not added, already in queue..."},  // a waiting one
                           Refusal{"120", "Unable to add entry to table..."},
                           Refusal{"abc", "Unable to add entry to table..."}}) {
    // A watch for each attempt makes the exact comparison possible: the worker is held and logs
    // nothing, so the two lines can only come from this call.
    LogWatch one;
    EXPECT_EQ(queue.QueueForDownload("u", r.idText, "d"), 0) << r.idText;
    EXPECT_EQ(one.Lines(), (std::vector<std::string>{
                               std::string("AddDownloadItem - u - ") + r.idText + " - d", r.line}));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(queue.getQueueId(i), 100 + i);
  // The worker's lines fall between the first and the last add because the test waited for the
  // hold before adding id 101.
  EXPECT_TRUE(log.HasInOrder({"AddDownloadItem - u100 - 100 - " + Dest("d100"),
                              "Adding entry 0) 100 - " + Dest("d100") + " - u100",
                              "DLT Starting 0) 100 - " + Dest("d100"), "File size to read: 4 bytes",
                              "Adding entry 19) 119 - " + Dest("d119") + " - u119"}))
      << log.Dump();

  // Indices outside the table reach nothing.
  for (int index : {-1, 20, 21, INT_MIN, INT_MAX}) {
    EXPECT_EQ(queue.getQueueId(index), 0);
    EXPECT_EQ(queue.getQueueBytesLoaded(index), 0);
    // None of these may reach the held fetch in slot 0; its success line further down shows that
    // it was not cancelled.
    queue.cancelQueueItem(index);
  }

  client.Release("u100");
  ASSERT_TRUE(Idle(queue));
  EXPECT_TRUE(log.WaitForLine("Download thread cannot find item to process, exiting..."));
  EXPECT_EQ(queue.getActiveQueueIndex(), 20);
  for (int id = 100; id < 120; ++id) {
    EXPECT_EQ(log.Count("Download succedded for " + Str(id - 100) + ") " + Str(id) + " - " +
                        Dest("d" + Str(id))),
              1u);
    // Only u100 is scripted. The fake answers any other URL with the URL itself as the body, so
    // the content shows which entry was written where.
    EXPECT_EQ(ReadFile(Dest("d" + Str(id))), "u" + Str(id));
    EXPECT_EQ(queue.getQueueId(id - 100), 0);
  }
  // Free slots hold id 0, so an id reading as 0 is refused while one is free;
  // a finished id can come back.
  for (const char* zero : {"abc", "", "0", " x1"}) {
    EXPECT_EQ(queue.QueueForDownload("u", zero, "d"), 0);
  }
  // Two from the full table (100 and 107) and four from the loop above.
  EXPECT_EQ(log.Count("Not added, already in queue..."), 6u);
  // Only the leading digits count, so this is id 100 again, free for use since its first fetch
  // ended.
  EXPECT_EQ(queue.QueueForDownload("again", "100 trailing text", Dest("again").c_str()), 1);
  // Waits for the end of the fetch, since the queue's destructor would otherwise stop it midway.
  ASSERT_TRUE(log.WaitForLine("Download succedded for 0) 100 - " + Dest("again")));
}

TEST(DownloadQueue, FetchesLowestSlotFirstAndDropsCancelledWaitingEntries) {
  FakeHttpClient client;
  client.Script("u0", {.lengthText = "2", .chunks = {"u0"}, .holdBeforeChunk = 0});
  client.Script("u3", {.lengthText = "2", .chunks = {"u3"}, .holdBeforeChunk = 0});
  DownloadQueue queue(testing::QueueEnv(), client);
  // Slot i gets id 10 + i, which is why slot 3 is expected to hold 13 below.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(queue.QueueForDownload(("u" + Str(i)).c_str(), Str(10 + i).c_str(),
                                     Dest("o" + Str(i)).c_str()),
              1);
  }
  ASSERT_TRUE(client.WaitUntilHeld("u0", 10s));
  // Leaves slots 3 and 7 waiting. A cancelled waiting entry is freed at once, without help from
  // the worker.
  for (int i : {1, 2, 4, 5, 6}) queue.cancelQueueItem(i);
  EXPECT_EQ(queue.getQueueId(1), 0);
  EXPECT_EQ(queue.getQueueId(3), 13);
  client.Release("u0");
  ASSERT_TRUE(client.WaitUntilHeld("u3", 10s));
  EXPECT_EQ(queue.getActiveQueueIndex(), 3);
  // Slot 0 is free again: the new entry lands there and goes before slot 7.
  ASSERT_EQ(queue.QueueForDownload("late", "99", Dest("late").c_str()), 1);
  EXPECT_EQ(queue.getQueueId(0), 99);
  client.Release("u3");
  ASSERT_TRUE(Idle(queue));
  // The search starts again at slot 0 after each fetch, so "late" overtakes u7. The cancelled URLs
  // are missing because their bodies were never requested.
  EXPECT_EQ(client.BodyRequests(), (std::vector<std::string>{"u0", "u3", "late", "u7"}));
  EXPECT_EQ(ReadFile(Dest("o1")), "<missing>");
  EXPECT_EQ(ReadFile(Dest("late")), "late");
}

TEST(DownloadQueue, CancelStopsTheActiveFetchAfterItsChunkAndNoOtherFetch) {
  FakeHttpClient client;
  client.Script("big",
                {.lengthText = "12", .chunks = {"aaaa", "bbbb", "cccc"}, .holdBeforeChunk = 1});
  // With a single chunk, a hold before chunk 1 falls after all the data has been delivered but
  // before the request returns.
  client.Script("tail", {.lengthText = "4", .chunks = {"tttt"}, .holdBeforeChunk = 1});
  client.Script("next", {.lengthText = "4", .chunks = {"nnnn"}});
  DownloadQueue queue(testing::QueueEnv(), client);
  WriteFile(Dest("big"), "old");
  LogWatch log;

  ASSERT_EQ(queue.QueueForDownload("big", "1", Dest("big").c_str()), 1);
  ASSERT_TRUE(client.WaitUntilHeld("big", 10s));
  // The flag is read only inside the chunk handler, which writes the chunk it was called with
  // before giving up. So "bbbb" still reaches the file and "cccc" does not.
  queue.cancelQueueItem(0);
  client.Release("big");
  ASSERT_TRUE(Idle(queue));
  EXPECT_TRUE(log.HasInOrder({"DLT Starting 0) 1 - " + Dest("big"), "File size to read: 12 bytes",
                              "Recieved command to cancel file download...",
                              "Download Failed for 0) 1 - " + Dest("big")}))
      << log.Dump();
  EXPECT_EQ(ReadFile(Dest("big")), "old");
  EXPECT_EQ(ReadFile(kDownloadTempFile), "aaaabbbb");  // the partial file stays
  EXPECT_EQ(queue.getQueueBytesLoaded(0), 66);         // 8 of 12 bytes
  EXPECT_EQ(queue.getQueueId(0), 0);

  // A cancel that comes after the last chunk finds nothing left to stop;
  // it is dropped with its fetch and the next fetch runs to the end. A
  // cancel of a slot that is not active (or of no slot) never stops one.
  queue.cancelQueueItem(20);
  queue.cancelQueueItem(5);
  // Index 20 is also the active index while no fetch runs. If the cancel above had left the flag
  // set, "tail" would end at its first chunk.
  ASSERT_EQ(queue.QueueForDownload("tail", "2", Dest("tail").c_str()), 1);
  ASSERT_EQ(queue.QueueForDownload("next", "3", Dest("next").c_str()), 1);
  ASSERT_TRUE(client.WaitUntilHeld("tail", 10s));
  // No further chunk arrives to notice this flag, and FetchToFile clears it only when it gives up
  // for it. The queue has to drop it before "next" starts, or "next" would fail.
  queue.cancelQueueItem(0);
  client.Release("tail");
  ASSERT_TRUE(Idle(queue));
  EXPECT_EQ(ReadFile(Dest("tail")), "tttt");
  EXPECT_EQ(ReadFile(Dest("next")), "nnnn");
  EXPECT_EQ(log.Count("Recieved command to cancel file download..."), 1u);
}

TEST(DownloadQueue, PercentIsTheWholeShareCappedAtHundred) {
  struct Case {
    std::int32_t total, loaded;
    int percent;
  };
  // The edges are a zero total, which must not be divided by, and a product beyond 32 bits:
  // 1073741823 * 100 / 2147483647 is 49.99, giving 49. 300 of 100 would be 300 and is capped.
  for (const Case& c :
       {Case{-1, 0, -1}, Case{-1, 500, -1}, Case{0, 0, 0}, Case{0, 77, 0}, Case{150, 150, 100},
        Case{300, 150, 50}, Case{250, 250, 100}, Case{250, 249, 99}, Case{99, 50, 50},
        Case{1, 0, 0}, Case{1, 1, 100}, Case{INT32_MAX, INT32_MAX, 100},
        Case{INT32_MAX, INT32_MAX / 2, 49}, Case{100, 300, 100}}) {
    EXPECT_EQ(BytesLoadedPercent(c.total, c.loaded), c.percent) << c.total << " " << c.loaded;
  }
  // Dividing the total by 100 first would give 0 for these small sizes. Multiplying first works: 2
  // of 3 bytes is 200 / 3, so 66.
  for (std::int32_t total = 1; total < 100; ++total) {
    EXPECT_EQ(BytesLoadedPercent(total, total), 100);
    EXPECT_EQ(BytesLoadedPercent(total, total - 1), (total - 1) * 100 / total);
  }
}

TEST(DownloadQueue, ProgressOfSlotsAsTheyGo) {
  FakeHttpClient client;
  client.Script("p", {.lengthText = "150",
                      .chunks = {std::string(100, 'p'), std::string(50, 'q')},
                      .holdBeforeChunk = 1});
  // Without a length text the size request fails. The total becomes -1, but the body is still
  // fetched.
  client.Script("nosize", {.chunks = {"abc"}});
  DownloadQueue queue(testing::QueueEnv(), client);
  ASSERT_EQ(queue.QueueForDownload("p", "5", Dest("p").c_str()), 1);
  ASSERT_EQ(queue.QueueForDownload("nosize", "6", Dest("nosize").c_str()), 1);
  ASSERT_TRUE(client.WaitUntilHeld("p", 10s));
  {
    LogWatch log;
    EXPECT_EQ(queue.getQueueBytesLoaded(0), 66);
    EXPECT_EQ(queue.getQueueBytesLoaded(1), 0);  // waiting: size not asked yet
    // A positive total logs total, loaded and per cent (100 * 100 / 150 is 66); a zero total logs
    // only the two counts.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"GetBytesLoaded 150  100  66", "GetBytesLoaded 0  0"}));
  }
  client.Release("p");
  ASSERT_TRUE(Idle(queue));
  LogWatch log;
  EXPECT_EQ(queue.getQueueBytesLoaded(0), 100);  // a finished slot keeps its counts
  EXPECT_EQ(queue.getQueueBytesLoaded(1), -1);
  // One line for two calls: a slot of unknown size returns -1 without logging.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"GetBytesLoaded 150  150  100"}));
  EXPECT_EQ(ReadFile(Dest("nosize")), "abc");
}

TEST(DownloadQueue, EachFailureIsLoggedAndLeavesTheDestinationAlone) {
  struct Case {
    // Serves as the URL, the key of the script and the trace label.
    const char* name;
    FakeResponse response;
    bool noSession;
    // A directory under the temporary file's name makes creating the file fail even for root,
    // which a permission bit would not.
    bool tempIsDirectory;
    std::string dest;
    std::vector<std::string> lines;  // after "DLT Starting"
  };
  const std::string dest = Dest("kept");
  const std::string nowhere = Dest("no/such/dir/file");
  const std::vector<Case> cases = {
      {"session", {}, true, false, dest, {"Unable to open Internet connection (no network)"}},
      {"open",
       {.end = HttpOutcome::kOpenFailed, .error = "The requested URL returned error: 404"},
       false,
       false,
       dest,
       {"Error: Unable to retrieve file size ! ",
        "Unable to open URL open (The requested URL returned error: 404)"}},
      {"read",
       {.lengthText = "100",
        .chunks = {"abcd", "efg"},
        .end = HttpOutcome::kReadFailed,
        .error = "reset"},
       false,
       false,
       dest,
       {"File size to read: 100 bytes", "File read failed after 7 bytes (reset)"}},
      {"create",
       {.lengthText = "3", .chunks = {"abc"}},
       false,
       true,
       dest,
       {"File size to read: 3 bytes", "Unable to create file " + dest}},
      {"move",
       {.lengthText = "3", .chunks = {"abc"}},
       false,
       false,
       nowhere,
       {"File size to read: 3 bytes",
        "Failed to copyfile to destination (No such file or directory)"}},
  };
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    client.Script(c.name, c.response);
    client.FailSessions(c.noSession, "no network");
    WriteFile(dest, "old");
    if (c.tempIsDirectory) {
      // The "read" case leaves its partial file behind, and mkdir would fail on an existing name.
      unlink(kDownloadTempFile);
      ASSERT_EQ(mkdir(kDownloadTempFile, 0700), 0);
    }
    DownloadQueue queue(testing::QueueEnv(), client);
    LogWatch log;
    ASSERT_EQ(queue.QueueForDownload(c.name, Str(++id).c_str(), c.dest.c_str()), 1);
    ASSERT_TRUE(Idle(queue));
    // The exact comparison below needs the worker's last line to be in the log already.
    ASSERT_TRUE(log.WaitForLine("Download thread cannot find item to process, exiting..."));
    std::vector<std::string> expected = {"DLT Starting 0) " + Str(id) + " - " + c.dest};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("Download Failed for 0) " + Str(id) + " - " + c.dest);
    expected.push_back("Download thread cannot find item to process, exiting...");
    std::vector<std::string> lines = log.Lines();
    lines.erase(lines.begin(), lines.begin() + 2);  // the add's two lines
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(ReadFile(dest), "old");
    EXPECT_EQ(queue.getQueueId(0), 0);
    // The "move" case that follows must be able to create the temporary file again.
    if (c.tempIsDirectory) {
      ASSERT_EQ(rmdir(kDownloadTempFile), 0);
    }
  }
}

TEST(DownloadQueue, LongTextsAreKeptAndLoggedWhole) {
  FakeHttpClient client;
  const std::string url = "http://" + std::string(504, 'u');  // 511 bytes: the widest that fits
  // A last name this long can exceed the 255 bytes file systems commonly allow, so the scripted
  // refusal ends the fetch before any move is tried.
  const std::string dest = Dest(std::string(600 - QueueDirectory::dir.size(), 'd'));  // 601 of 632
  client.Script(url, {.end = HttpOutcome::kOpenFailed, .error = "refused"});
  DownloadQueue queue(testing::QueueEnv(), client);
  LogWatch log;
  // The first log line repeats the id text as given, the second shows the number read from it,
  // without the leading zeros.
  ASSERT_EQ(queue.QueueForDownload(url.c_str(), "000001234567890", dest.c_str()), 1);
  ASSERT_TRUE(Idle(queue));
  EXPECT_TRUE(log.HasInOrder({"AddDownloadItem - " + url + " - 000001234567890 - " + dest,
                              "Adding entry 0) 1234567890 - " + dest + " - " + url,
                              "Unable to open URL " + url + " (refused)"}))
      << log.Dump();
  // A caller's text longer than its field is cut, never overrun.
  ASSERT_EQ(
      queue.QueueForDownload((url + "extra").c_str(), "7", (dest + std::string(100, 'x')).c_str()),
      1);
  ASSERT_TRUE(Idle(queue));
  // The request went out with the 511 bytes that fit beside the terminator; "extra" was dropped.
  EXPECT_EQ(client.BodyRequests().back(), url);
}

TEST(DownloadQueue, StopEndsTheWorkerAndStartsNoOther) {
  FakeHttpClient client;
  client.Script("held", {.lengthText = "1", .chunks = {"h"}, .holdBeforeChunk = 0});
  DownloadQueue queue(testing::QueueEnv(), client);
  ASSERT_EQ(queue.QueueForDownload("held", "1", Dest("held").c_str()), 1);
  ASSERT_TRUE(client.WaitUntilHeld("held", 10s));
  queue.Stop();  // the held request is ended by Abort()
  // No waiting needed: Stop() returns only after the worker has ended.
  EXPECT_FALSE(queue.WorkerRunning());
  EXPECT_EQ(queue.getActiveQueueIndex(), 20);
  // The add still succeeds and the entry takes a slot, but no thread is started for it.
  EXPECT_EQ(queue.QueueForDownload("later", "2", Dest("later").c_str()), 1);
  EXPECT_FALSE(queue.WorkerRunning());
  EXPECT_EQ(ReadFile(Dest("held")), "<missing>");
  // A repeated call, with the worker already gone, must simply return.
  queue.Stop();
}

TEST(MoveFileTo, CopiesAcrossFileSystemsAndReplacesTheDestination) {
  const std::string other = testing::MakeTempDir("/dev/shm");
  struct stat here = {};
  struct stat there = {};
  ASSERT_EQ(stat(".", &here), 0);
  // On a single device rename() would succeed and the copy would go untested.
  if (other.empty() || stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
    // The global TearDown removes only the main directory, so this one has to go before the skip.
    if (!other.empty()) rmdir(other.c_str());
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string source = "move_source";
  // Larger than a 64 KiB buffer, so a copy that stopped after one such block would show.
  WriteFile(source, std::string(100000, 'm'));
  // Set by chmod so that the umask has no say; the copy must carry this mode over.
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  WriteFile(other + "/dest", "old");
  ASSERT_EQ(MoveFileTo(testing::QueueEnv(), source.c_str(), (other + "/dest").c_str()), 0);
  EXPECT_EQ(ReadFile(other + "/dest"), std::string(100000, 'm'));
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
  struct stat moved = {};
  ASSERT_EQ(stat((other + "/dest").c_str(), &moved), 0);
  EXPECT_EQ(moved.st_mode & 0777, 0640u);

  WriteFile(source, "new");
  // The source is removed only after a copy that succeeded, so a failed move must leave it
  // readable.
  EXPECT_EQ(MoveFileTo(testing::QueueEnv(), source.c_str(), (other + "/missing/dest").c_str()),
            ENOENT);
  EXPECT_EQ(ReadFile(source), "new");
  unlink(source.c_str());
  unlink((other + "/dest").c_str());
  EXPECT_EQ(rmdir(other.c_str()), 0);  // no copy left behind
}

}  // namespace
}  // namespace cv
