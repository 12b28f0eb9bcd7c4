/*
 * Gets a descriptor for a named POSIX shared memory object and maps it read-write into the
 * process. Opening and creating both end in one common check of owner, mode and size, so a region
 * that was found obeys the same rules as one just made. The descriptor lives only for that check;
 * the mapping is what the caller keeps, and a refusal leaves its reason in the caller's string if
 * one was passed.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cv {
namespace {

void Say(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
}

// Reads errno, so it has to run before another call can change it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Checks that the object behind fd may be used and maps it.
bool CheckAndMap(int fd, std::size_t size, void** address, std::string* why) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) {
    Say(why, Errno("fstat"));
    return false;
  }
  if (st.st_uid != geteuid()) {
    Say(why, "owned by uid " + std::to_string(st.st_uid) + ", not by this user");
    return false;
  }
  // One bit for group or others is enough to refuse: 0600 & 077 is 0, but 0640 & 077 is 040.
  if ((st.st_mode & 077) != 0) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    Say(why, std::string("mode ") + mode + " gives access to other users");
    return false;
  }
  // A newly created object has size 0, so this step also sizes the region made by
  // CreateSharedRegion.
  if (st.st_size == 0) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      Say(why, Errno("ftruncate"));
      return false;
    }
  } else if (static_cast<std::size_t>(st.st_size) != size) {
    Say(why, "size " + std::to_string(st.st_size) + " instead of " + std::to_string(size));
    return false;
  }
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    Say(why, Errno("mmap"));
    return false;
  }
  *address = view;
  return true;
}

}  // namespace

RegionOpen OpenSharedRegion(const std::string& name, std::size_t size, void** address,
                            std::string* why) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) {
    // ENOENT leaves `why` untouched.
    if (errno == ENOENT) return RegionOpen::kMissing;
    Say(why, Errno("shm_open"));
    return RegionOpen::kRefused;
  }
  const bool mapped = CheckAndMap(fd, size, address, why);
  close(fd);  // the mapping stays valid without the descriptor
  return mapped ? RegionOpen::kMapped : RegionOpen::kRefused;
}

bool CreateSharedRegion(const std::string& name, std::size_t size, void** address,
                        std::string* why) {
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Somebody created it between our open and our create: use theirs.
    fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  }
  if (fd < 0) {
    Say(why, Errno("shm_open"));
    return false;
  }
  const bool mapped = CheckAndMap(fd, size, address, why);
  close(fd);
  return mapped;
}

}  // namespace cv
