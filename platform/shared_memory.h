// Named shared memory (POSIX shm_open), the form the command block takes on
// Linux. A region is private to the user that created it (mode 0600) and is
// never unmapped once mapped.
#pragma once

#include <cstddef>
#include <string>

namespace cv {

enum class RegionOpen {
  kMapped,   // an existing region of ours was mapped
  kMissing,  // no region of that name exists
  kRefused,  // it exists but is not ours to use (owner, mode, size), or mapping failed
};

// Maps an existing region. A region of size 0 (its creator has not sized it
// yet) is sized to `size`; any other size is refused, as is a region owned
// by another user or open to group or others.
RegionOpen OpenSharedRegion(const std::string& name, std::size_t size, void** address,
                            std::string* why);

// Creates the region with mode 0600 and size `size` and maps it; when one of
// that name appeared meanwhile, maps that one under the same checks.
bool CreateSharedRegion(const std::string& name, std::size_t size, void** address,
                        std::string* why);

}  // namespace cv
