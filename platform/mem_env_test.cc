/*
 * Drives the in-memory files and the hand-moved clock through the Env and Clock interfaces, with a
 * limited disk, injected faults and a second thread that waits. Each test builds its own objects.
 * Within a test the steps build on the bytes, files and time left by those before, so their order
 * matters.
 */
#include "platform/testing/mem_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace cv {
namespace {

using namespace std::chrono_literals;

TEST(MemEnv, AFullDiskTakesWhatFitsAndRefusesTheRest) {
  MemEnv env;
  env.Put("a", "0123456789");
  env.SetFreeSpace(4);
  OpenResult opened = env.OpenForUpdate("a");
  ASSERT_NE(opened.file, nullptr);
  EXPECT_EQ(opened.file->WriteAt(0, "ABCDEFGHIJ", 10), 0);    // in place: needs no room
  EXPECT_EQ(opened.file->WriteAt(8, "xxxxxxxx", 8), ENOSPC);  // 2 in place + 4 new fit
  EXPECT_EQ(env.Contents("a"), "ABCDEFGHxxxxxx");
  // With 4 bytes free again, "1234" in b uses them up and the fifth byte has no room.
  EXPECT_EQ(opened.file->Truncate(10), 0);  // gives the 4 bytes back
  EXPECT_EQ(opened.file->Close(), 0);

  OpenResult made = env.CreateTruncated("b");
  ASSERT_NE(made.file, nullptr);
  EXPECT_EQ(made.file->Append("1234", 4), 0);
  EXPECT_EQ(made.file->Append("5", 1), ENOSPC);
  // A copy needs room for itself, and fails whole.
  EXPECT_EQ(env.CopyReplace("a", "c"), ENOSPC);
  EXPECT_EQ(env.Contents("c"), std::nullopt);
  EXPECT_EQ(env.Remove("a"), 0);
}

TEST(MemEnv, FaultsOfOnePath) {
  MemEnv env;
  env.Put("f", "old");
  env.SetFaults("f", {.openError = EACCES, .createError = EISDIR});
  EXPECT_EQ(env.OpenForUpdate("f").error, EACCES);
  EXPECT_EQ(env.CreateTruncated("f").error, EISDIR);
  EXPECT_EQ(env.CreateExclusive("g").error, 0);
  EXPECT_EQ(env.CreateExclusive("g").error, EEXIST);
  EXPECT_EQ(env.OpenForUpdate("missing").error, ENOENT);

  env.SetFaults(
      "g",
      {.writeBytesBeforeError = 3, .writeError = EIO, .closeError = EIO, .renameError = EXDEV});
  OpenResult g = env.OpenForUpdate("g");
  ASSERT_NE(g.file, nullptr);
  EXPECT_EQ(g.file->Append("12", 2), 0);
  // The fault lets 3 bytes through and "12" took 2, so only "3" lands before the error.
  EXPECT_EQ(g.file->Append("345", 3), EIO);
  EXPECT_EQ(g.file->Close(), EIO);
  EXPECT_EQ(env.Contents("g"), "123");
  EXPECT_EQ(env.Rename("f", "g"), EXDEV);
  // f still holds "old", as its refused CreateTruncated emptied nothing; the faults set on g do
  // not stop the copy.
  EXPECT_EQ(env.CopyReplace("f", "g"), 0);
  EXPECT_EQ(env.Contents("g"), "old");
  // Refused opens count too: two of f, three of g and one of the missing file; the copy adds none.
  EXPECT_EQ(env.opens(), 6);
  env.Put("d/h", "h");
  EXPECT_EQ(env.Contents("d//h"), "h");  // one file, however many slashes name it
}

TEST(ManualClock, WaitsReturnWhenTheTestMovesTheTimeOrStops) {
  ManualClock clock;
  StopSignal stop;
  const Clock::TimePoint start = clock.Now();
  bool first = false, second = true;
  std::thread waiter([&] {
    first = clock.WaitUntil(start + 5s, stop);
    second = clock.WaitUntil(start + 1h, stop);
  });
  ASSERT_TRUE(clock.AwaitWaits(1));
  // 4 s is short of the 5 s deadline; Step then moves the time the last second up to it.
  clock.Advance(4s);  // not yet
  ASSERT_TRUE(clock.Step());
  EXPECT_EQ(clock.Now() - start, 5s);
  ASSERT_TRUE(clock.AwaitWaits(2));
  stop.Raise();  // ends the second wait with no time passing
  waiter.join();
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(clock.Now() - start, 5s);
}

}  // namespace
}  // namespace cv
