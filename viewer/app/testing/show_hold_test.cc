// The test build's show gate over a real FIFO and Qt's event loop: what
// lets the show go, what keeps it held, and that a writer gone without a
// byte neither keeps the show back nor keeps the notifier firing.
#include "viewer/app/testing/show_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace cv {
namespace {

// Counts the socket notifiers' activations of the whole application.
class ActivationCount : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::SockAct) ++count;
    return QObject::eventFilter(watched, event);
  }
};

class ShowHoldTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    app_.installEventFilter(&activations_);
  }
  void TearDown() override {
    for (int fd : writers_) close(fd);
  }
  // A writer's end, kept open until the test ends.
  int OpenWriter() {
    const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) writers_.push_back(fd);
    return fd;
  }
  // Rounds of the event loop; each one dispatches every notifier that is
  // ready by then, so a ready FIFO is seen in the first.
  void RunEventLoop(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
  }

  cv::testing::TempDir dir_{"cv_show_hold"};
  const std::string fifo_ = dir_.File("hold");
  int argc_ = 1;
  char name_[15] = "show_hold_test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  ActivationCount activations_;
  std::vector<int> writers_;
};

TEST_F(ShowHoldTest, TheShowGoesAtAByteOrAtTheWritersEndAndWaitsOtherwise) {
  const struct {
    const char* name;
    std::function<void(ShowHoldTest&)> writer;
    bool shown;
  } cases[] = {
      {"no writer yet", [](ShowHoldTest&) {}, false},
      {"a writer, no byte yet", [](ShowHoldTest& t) { ASSERT_GE(t.OpenWriter(), 0); }, false},
      {"a byte", [](ShowHoldTest& t) { ASSERT_EQ(write(t.OpenWriter(), "x", 1), 1); }, true},
      {"a writer closed without a byte",
       [](ShowHoldTest& t) {
         const int fd = open(t.fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         close(fd);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowHold hold(fifo_.c_str());
    ASSERT_TRUE(hold.Holding());
    int shows = 0;
    hold.Show([&shows] { ++shows; });
    activations_.count = 0;
    c.writer(*this);
    RunEventLoop();
    EXPECT_EQ(shows, c.shown ? 1 : 0);
    EXPECT_EQ(hold.Holding(), !c.shown);
    // Once when the show goes, never while it waits: a notifier that fired
    // on every round would keep the viewer's thread busy.
    EXPECT_EQ(activations_.count, c.shown ? 1 : 0);
    for (int fd : writers_) close(fd);
    writers_.clear();
  }
}

TEST_F(ShowHoldTest, WithoutItsFifoTheShowGoesAtOnce) {
  ShowHold hold(dir_.File("missing").c_str());
  EXPECT_FALSE(hold.Holding());
  int shows = 0;
  hold.Show([&shows] { ++shows; });
  EXPECT_EQ(shows, 1);
}

}  // namespace
}  // namespace cv
