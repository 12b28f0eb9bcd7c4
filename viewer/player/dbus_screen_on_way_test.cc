// A way on the session bus hands its calls to the session bus thread and
// its answer back to the UI thread, over a fake hold whose answer the tests
// hold back: the answer comes queued, or is waited for at the end, once
// either way; one that never comes ends the wait at its bound; a way gone
// before its answer drops it; a release waited for has reached the bus.
#include "viewer/player/dbus_screen_on_way.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "viewer/player/session_bus_thread.h"
#include "viewer/player/testing/qt_event_wait.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

// Answers each hold only once the test opens it; notes the thread and the
// window of each call.
class GatedHold final : public BusHold {
 public:
  explicit GatedHold(std::chrono::milliseconds longest) : longest_(longest) {}

  std::optional<std::string> Hold(std::uint32_t toplevel) override {
    std::unique_lock<std::mutex> lock(mutex_);
    holdThread_ = std::this_thread::get_id();
    toplevel_ = toplevel;
    opened_.wait(lock, [this] { return open_; });
    return whyNot_;
  }
  void Release() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++releases_;
  }
  std::chrono::milliseconds Longest() const override { return longest_; }

  void Open(std::optional<std::string> whyNot) {
    std::lock_guard<std::mutex> lock(mutex_);
    whyNot_ = std::move(whyNot);
    open_ = true;
    opened_.notify_all();
  }
  std::thread::id holdThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holdThread_;
  }
  std::uint32_t toplevel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return toplevel_;
  }
  int releases() {
    std::lock_guard<std::mutex> lock(mutex_);
    return releases_;
  }

 private:
  const std::chrono::milliseconds longest_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::optional<std::string> whyNot_;
  std::thread::id holdThread_;
  std::uint32_t toplevel_ = 0;
  int releases_ = 0;
};

class DBusScreenOnWayTest : public ::testing::Test {
 protected:
  DBusScreenOnWayTest() : app_(argc_, argv_) {}

  std::unique_ptr<DBusScreenOnWay> Way(std::chrono::milliseconds longest = 1s) {
    hold_ = std::make_shared<GatedHold>(longest);
    return std::make_unique<DBusScreenOnWay>("gated", thread_, hold_,
                                             [] { return std::uint32_t{0x1234}; });
  }
  // Records each answer and the thread it came on.
  ScreenOnWay::Answer Record() {
    return [this](const std::optional<std::string>& whyNot) {
      answers_.push_back(whyNot.value_or("held"));
      answerThreads_.push_back(std::this_thread::get_id());
    };
  }
  void ProcessPendingEvents() { QCoreApplication::processEvents(); }

  int argc_ = 1;
  char name_[24] = "dbus_screen_on_way_test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_;
  std::shared_ptr<SessionBusThread> thread_ = std::make_shared<SessionBusThread>();
  std::shared_ptr<GatedHold> hold_;
  std::vector<std::string> answers_;
  std::vector<std::thread::id> answerThreads_;
};

TEST_F(DBusScreenOnWayTest, TheHoldIsAskedOffTheUiThreadAndAnsweredOnItQueued) {
  auto way = Way();
  way->Hold(Record());
  EXPECT_EQ(answers_, std::vector<std::string>{}) << "answered before the bus did";
  hold_->Open(std::nullopt);
  ASSERT_TRUE(WaitUntil([this] { return !answers_.empty(); }, 10s, HandleQtEvents));
  EXPECT_EQ(answers_, std::vector<std::string>{"held"});
  EXPECT_EQ(answerThreads_, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_NE(hold_->holdThread(), std::this_thread::get_id());
  EXPECT_EQ(hold_->toplevel(), 0x1234u);
}

TEST_F(DBusScreenOnWayTest, AnAnswerWaitedForAtTheEndIsGivenOnce) {
  auto way = Way();
  way->Hold(Record());
  hold_->Open("gated refused");
  // The answer is queued to the event loop too; the wait takes it first.
  way->AwaitAnswer();
  EXPECT_EQ(answers_, std::vector<std::string>{"gated refused"});
  ProcessPendingEvents();
  EXPECT_EQ(answers_, std::vector<std::string>{"gated refused"});
}

TEST_F(DBusScreenOnWayTest, AnAnswerThatNeverComesEndsTheWaitAtItsBound) {
  auto way = Way(10ms);
  way->Hold(Record());
  way->AwaitAnswer();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].rfind("gated did not answer within ", 0), 0u) << answers_[0];
  hold_->Open(std::nullopt);
  thread_.reset();
  way.reset();  // the thread ends with the way, once the hold has returned
  ProcessPendingEvents();
  EXPECT_EQ(answers_.size(), 1u);
}

TEST_F(DBusScreenOnWayTest, AWayGoneBeforeItsAnswerDropsIt) {
  auto way = Way();
  way->Hold(Record());
  way.reset();
  hold_->Open(std::nullopt);
  thread_.reset();  // waits for the hold to return and hand its answer on
  ProcessPendingEvents();
  EXPECT_EQ(answers_, std::vector<std::string>{});
}

TEST_F(DBusScreenOnWayTest, AReleaseWaitedForHasReachedTheBus) {
  auto way = Way();
  hold_->Open(std::nullopt);
  way->Hold(Record());
  ASSERT_TRUE(WaitUntil([this] { return !answers_.empty(); }, 10s, HandleQtEvents));
  way->Release(/*wait=*/true);
  EXPECT_EQ(hold_->releases(), 1);
}

}  // namespace
}  // namespace cv
