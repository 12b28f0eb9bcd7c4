// A child that dies of a signal: its threads' stacks come from its core
// where the machine's kernel.core_pattern writes cores to a file here, and
// the message says why there are none where it does not.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/child_core.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace cv::testing {
namespace {

TEST(ChildCoreTest, ACrashedChildsThreadsComeFromItsCore) {
  TempDir dir("cv_core");
  const std::string shell = "/bin/sh";
  pid_t pid = -1;
  const bool coresAllowed = WithCoreDumps([&] {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>("kill -SEGV $$"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string stacks = CrashStacks(shell, pid, dir.path(), status);
  EXPECT_NE(stacks.find("ended by signal 11"), std::string::npos) << stacks;
  std::string why;
  if (coresAllowed && !CoreFile(shell, pid, dir.path(), &why).empty())
    EXPECT_NE(stacks.find("\n#0 "), std::string::npos) << stacks;
  else EXPECT_NE(stacks.find("no core"), std::string::npos) << stacks;
  EXPECT_EQ(CrashStacks(shell, pid, dir.path(), 0), "") << "a child that exited";
}

}  // namespace
}  // namespace cv::testing
