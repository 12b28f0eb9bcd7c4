// The waiting thread against a stand-in for the UI thread: the test thread
// runs the queued polls itself, when it chooses to.
#include "viewer/app/command_wake.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "channel/command_block.h"
#include "channel/command_futex.h"
#include "channel/write_log.h"
#include "tests/support/emulation.h"
#include "tests/support/wait_until.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

// The UI thread's event queue as the waiting thread sees it, and the poll
// that the queued calls run.
class StandInUi {
 public:
  explicit StandInUi(ViewerCommandBlock& block) : block_(block) {}

  CommandWake::QueuePoll Queue() {
    return [this](std::function<void()> done) {
      std::lock_guard<std::mutex> hold(mutex_);
      ++requests_;
      if (++outstanding_ > maxOutstanding_) maxOutstanding_ = outstanding_;
      queue_.push_back([this, done] {
        Poll();
        {
          std::lock_guard<std::mutex> again(mutex_);
          --outstanding_;
        }
        done();
      });
      queued_.notify_all();
    };
  }

  // Takes the next queued call, waiting for one; false when none comes (a
  // limit only so that a missing wake fails instead of hanging).
  bool Take(std::function<void()>* call) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!queued_.wait_for(lock, 60s, [this] { return !queue_.empty(); })) return false;
    *call = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }
  bool RunNext() {
    std::function<void()> call;
    if (!Take(&call)) return false;
    call();
    return true;
  }

  // The codes the polls performed, in order.
  std::vector<int> performed;
  int requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }
  int maxOutstanding() {
    std::lock_guard<std::mutex> hold(mutex_);
    return maxOutstanding_;
  }

 private:
  void Poll() {
    int code = 0, arg = 0;
    if (PollCommand(block_, &code, &arg)) performed.push_back(code);
  }

  ViewerCommandBlock& block_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
  int requests_ = 0;
  int outstanding_ = 0;
  int maxOutstanding_ = 0;
};

// The scheduler state of the waiting thread ('S' while it sleeps), found by
// its name; '?' while there is none.
char WaiterState() {
  DIR* tasks = opendir("/proc/self/task");
  char state = '?';
  while (dirent* entry = readdir(tasks)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string name;
    std::getline(std::ifstream(task + "/comm"), name);
    if (name != "cv-command-wake") continue;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size()) state = stat[close + 2];
  }
  closedir(tasks);
  return state;
}

void AwaitWaiterAsleep() {
  while (WaiterState() != 'S') std::this_thread::sleep_for(1ms);
}

TEST(CommandWakeThread, EachPostIsPolledOnceAtOnce) {
  ViewerCommandBlock block{};
  StandInUi ui(block);
  CommandWake wake(block, ui.Queue());
  ASSERT_TRUE(wake.running());
  for (int code = 1; code <= 50; ++code) {
    PostCommand(block, code, 0);
    ASSERT_TRUE(ui.RunNext()) << "no poll after post " << code;
  }
  std::vector<int> expected;
  for (int code = 1; code <= 50; ++code) expected.push_back(code);
  EXPECT_EQ(ui.performed, expected);
  EXPECT_EQ(ui.requests(), 50);
}

// Two posts before the woken poll runs: the poll performs the second, once,
// as a timer poll after two posts does.
TEST(CommandWakeThread, TwoPostsBeforeThePollAreTheLastOnce) {
  ViewerCommandBlock block{};
  StandInUi ui(block);
  CommandWake wake(block, ui.Queue());
  PostCommand(block, 6, 0);
  std::function<void()> first;
  ASSERT_TRUE(ui.Take(&first));
  PostCommand(block, 13, 0);
  first();
  PostCommand(block, 24, 0);
  while (ui.performed.size() < 2) ASSERT_TRUE(ui.RunNext());
  EXPECT_EQ(ui.performed, (std::vector<int>{13, 24}));
}

// Posts flat out while the UI runs every poll it is asked for: never more
// than one request at a time, no more requests than posts, every command
// performed at most once and in order, the last one performed.
TEST(CommandWakeThread, AFloodOfPostsCostsNoMoreThanTheCommands) {
  ViewerCommandBlock block{};
  StandInUi ui(block);
  CommandWake wake(block, ui.Queue());
  constexpr int kPosts = 100000;
  std::thread host([&block] {
    for (int code = 1; code <= kPosts; ++code) PostCommand(block, code, -code);
  });
  while (ui.performed.empty() || ui.performed.back() != kPosts) ASSERT_TRUE(ui.RunNext());
  host.join();
  EXPECT_EQ(ui.maxOutstanding(), 1);
  EXPECT_LE(ui.requests(), kPosts);
  for (std::size_t i = 1; i < ui.performed.size(); ++i)
    ASSERT_LT(ui.performed[i - 1], ui.performed[i]);
}

// Wakes without a post (anyone of the same user may send them) ask for no
// poll at all.
TEST(CommandWakeThread, BareWakesAskForNothing) {
  ViewerCommandBlock block{};
  StandInUi ui(block);
  CommandWake wake(block, ui.Queue());
  AwaitWaiterAsleep();
  std::thread waker([&block] {
    for (int i = 0; i < 10000; ++i) WakeCommandWaiters(block);
  });
  waker.join();
  AwaitWaiterAsleep();
  EXPECT_EQ(ui.requests(), 0);
  PostCommand(block, 20, 0);
  ASSERT_TRUE(ui.RunNext());
  EXPECT_EQ(ui.performed, std::vector<int>{20});
}

// The thread ends on every way out: asleep on the block, just started, with
// a request the UI never runs, and with one the UI runs after the end.
TEST(CommandWakeThread, StopsWhereverItIs) {
  enum class At { kAsleep, kJustStarted, kRequestNeverRun, kRequestRunAfterTheEnd };
  for (At at : {At::kAsleep, At::kJustStarted, At::kRequestNeverRun, At::kRequestRunAfterTheEnd}) {
    SCOPED_TRACE(static_cast<int>(at));
    ViewerCommandBlock block{};
    StandInUi ui(block);
    std::function<void()> late;
    {
      CommandWake wake(block, ui.Queue());
      if (at == At::kAsleep) AwaitWaiterAsleep();
      if (at == At::kRequestNeverRun || at == At::kRequestRunAfterTheEnd) {
        PostCommand(block, 20, 0);
        ASSERT_TRUE(ui.Take(&late));
      }
      wake.Stop();
      EXPECT_FALSE(wake.running());
      if (!testing::kUnderEmulator) {
        EXPECT_EQ(WaiterState(), '?');
      } else {
        // qemu-user lets a thread's join return while the thread it runs
        // on is still ending: there it has a while to go.
        EXPECT_TRUE(
            testing::WaitUntil([] { return WaiterState() == '?'; }, std::chrono::seconds(10)));
      }
    }
    if (at == At::kRequestRunAfterTheEnd) late();
  }
}

TEST(CommandWakeThread, TheEnvironmentCanTurnItOff) {
  struct Case {
    const char* value;
    bool wanted;
  } cases[] = {{nullptr, true}, {"1", true}, {"", true}, {"0", false}};
  for (const Case& c : cases) {
    if (c.value) {
      setenv("CINEVO_COMMAND_WAKE", c.value, 1);
    } else {
      unsetenv("CINEVO_COMMAND_WAKE");
    }
    EXPECT_EQ(CommandWakeWanted(), c.wanted) << (c.value ? c.value : "unset");
  }
  unsetenv("CINEVO_COMMAND_WAKE");
}

}  // namespace
}  // namespace cv
