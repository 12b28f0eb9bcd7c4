// The wake-up's Qt hook: a post on another thread has the poll run on the
// context's thread, through its event loop.
#include "viewer/app/command_wake_qt.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "channel/command_block.h"
#include "channel/write_log.h"

namespace cv {
namespace {

TEST(CommandWakeQt, APostHasThePollRunOnTheContextsThread) {
  int argc = 1;
  char name[] = "command_wake_qt_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ViewerCommandBlock block{};
  QObject context;
  std::vector<int> performed;
  bool onContextThread = true;
  unsetenv("CINEVO_COMMAND_WAKE");
  auto wake = StartCommandWake(block, &context, [&] {
    onContextThread = onContextThread && QThread::currentThread() == context.thread();
    int code = 0, arg = 0;
    if (PollCommand(block, &code, &arg)) performed.push_back(code);
    if (code == 24) app.quit();
  });
  ASSERT_NE(wake, nullptr);
  std::thread host([&block] {
    PostCommand(block, 13, 0);
    PostCommand(block, 24, 0);
  });
  // A limit only so that a missing wake fails instead of hanging.
  QTimer::singleShot(60000, &app, [&app] { app.exit(1); });
  EXPECT_EQ(app.exec(), 0);
  host.join();
  wake.reset();
  EXPECT_TRUE(onContextThread);
  ASSERT_FALSE(performed.empty());
  EXPECT_EQ(performed.back(), 24);

  setenv("CINEVO_COMMAND_WAKE", "0", 1);
  EXPECT_EQ(StartCommandWake(block, &context, [] {}), nullptr);
  unsetenv("CINEVO_COMMAND_WAKE");
}

}  // namespace
}  // namespace cv
