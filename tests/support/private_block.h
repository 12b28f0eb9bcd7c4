// A command block of the running test's own: CINEVO_BLOCK_NAME names a
// shared-memory object made from the prefix, the process and the test, so
// tests and parallel runs never meet; the object is unlinked and the
// variable cleared at both ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "channel/command_block.h"

namespace cv::testing {

class PrivateBlock {
 public:
  explicit PrivateBlock(const std::string& prefix)
      : name_(prefix + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    setenv("CINEVO_BLOCK_NAME", name_.c_str(), 1);
    shm_unlink(name_.c_str());
  }
  ~PrivateBlock() {
    shm_unlink(name_.c_str());
    unsetenv("CINEVO_BLOCK_NAME");
  }
  PrivateBlock(const PrivateBlock&) = delete;
  PrivateBlock& operator=(const PrivateBlock&) = delete;

  const std::string& name() const { return name_; }

  // A second, independent mapping of the same object, as the other process
  // sees it: another address, the same memory.
  ViewerCommandBlock* PeerView() const {
    int fd = shm_open(name_.c_str(), O_RDWR, 0);
    EXPECT_GE(fd, 0);
    void* view = mmap(nullptr, kCommandBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return static_cast<ViewerCommandBlock*>(view);
  }

 private:
  std::string name_;
};

}  // namespace cv::testing
