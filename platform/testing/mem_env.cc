/*
 * Simulates time and a file system in memory. The clock moves only through Advance or Step: a
 * waiting thread registers its stop signal and announces the wait, and moving the clock pokes the
 * registered signals so that they look at the time again. The file system is a map from normalized
 * path to a shared node of bytes, so open files and the map see the same contents. Faults are
 * looked up by path, and a limit on free space can be set for the whole env.
 */
#include "platform/testing/mem_env.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cv {

// ---- ManualClock ------------------------------------------------------------

Clock::TimePoint ManualClock::Now() {
  MutexLock hold(mutex_);
  return now_;
}

// Returns true when the deadline was reached and false when the stop signal ended the wait.
// TimePoint::max() rules out a real timeout, so only the manual clock or a stop can end it.
bool ManualClock::WaitUntil(TimePoint deadline, StopSignal& stop) {
  {
    MutexLock hold(mutex_);
    ++waits_;
    latestDeadline_ = deadline;
    // Registered in the same locked step as the count, so a thread that sees the new count finds
    // the signal to poke as well.
    waiters_.push_back(&stop);
  }
  waitBegan_.NotifyAll();
  const bool stopped = stop.Wait(
      [&] {
        MutexLock hold(mutex_);
        return now_ >= deadline;
      },
      TimePoint::max());
  MutexLock hold(mutex_);
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &stop));
  return !stopped;
}

void ManualClock::PokeWaiters() {
  std::vector<StopSignal*> waiters;
  {
    MutexLock hold(mutex_);
    // Copied so that Poke runs without mutex_, which the woken waiter's condition has to lock.
    waiters = waiters_;
  }
  // The signals belong to the waiting threads' owners, which a test keeps
  // alive while it moves the clock.
  for (StopSignal* stop : waiters) stop->Poke();
}

void ManualClock::Advance(std::chrono::nanoseconds by) {
  {
    MutexLock hold(mutex_);
    now_ += std::chrono::duration_cast<TimePoint::duration>(by);
  }
  PokeWaiters();
}

bool ManualClock::Step(std::chrono::milliseconds limit) {
  {
    MutexLock hold(mutex_);
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    // Waits for a wait that no earlier step has answered. giveUpAt is real time, so a test whose
    // thread never waits fails instead of hanging.
    while (waits_ <= stepped_) {
      if (!waitBegan_.WaitUntil(mutex_, giveUpAt) && waits_ <= stepped_) return false;
    }
    // Answers all waits begun so far: with waits_ 3 and stepped_ 1, one step covers both. The
    // clock goes to the deadline of the wait that began last, not the farthest one, and never
    // back.
    stepped_ = waits_;
    if (latestDeadline_ && *latestDeadline_ > now_) now_ = *latestDeadline_;
  }
  PokeWaiters();
  return true;
}

bool ManualClock::AwaitWaits(long count, std::chrono::milliseconds limit) {
  MutexLock hold(mutex_);
  const auto giveUpAt = std::chrono::steady_clock::now() + limit;
  while (waits_ < count) {
    if (!waitBegan_.WaitUntil(mutex_, giveUpAt)) return waits_ >= count;
  }
  return true;
}

long ManualClock::waits() const {
  MutexLock hold(mutex_);
  return waits_;
}

// ---- MemEnv -----------------------------------------------------------------

namespace {

// One name per file, as the file system sees it: "a//b" is "a/b".
std::string Normal(const std::string& path) {
  std::string name;
  for (char c : path) {
    // Only repeated slashes are merged; "a/" and "a" stay two names.
    if (c == '/' && !name.empty() && name.back() == '/') continue;
    name += c;
  }
  return name;
}

}  // namespace

// An open file holds its node directly, so it goes on reading and writing the same bytes after a
// Rename or Remove of its path. Faults are still looked up under the path it was opened with.
class MemEnv::MemFile final : public File {
 public:
  MemFile(MemEnv& env, std::string path, std::shared_ptr<Node> node)
      : env_(env), path_(std::move(path)), owner_(std::move(node)), node_(owner_.get()) {}

  long ReadAt(std::int64_t offset, void* data, std::size_t size) override {
    MutexLock hold(env_.mutex_);
    if (env_.FaultsOf(path_).readError != 0 || offset < 0) return -1;
    const std::string& bytes = node_->bytes;
    if (static_cast<std::size_t>(offset) >= bytes.size()) return 0;
    // Reads short at the end: offset 8 in a 10 byte file with size 5 gives 2.
    const std::size_t count = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(data, bytes.data() + offset, count);
    return static_cast<long>(count);
  }

  int WriteAt(std::int64_t offset, const void* data, std::size_t size) override {
    MutexLock hold(env_.mutex_);
    return env_.WriteLocked(path_, *node_, offset, static_cast<const char*>(data), size);
  }

  int Append(const void* data, std::size_t size) override {
    MutexLock hold(env_.mutex_);
    const std::size_t before = node_->bytes.size();
    const int error =
        env_.WriteLocked(path_, *node_, appendAt_, static_cast<const char*>(data), size);
    // Moves by what the file grew, not by size, so an append at the end that is cut short at 12 of
    // 30 bytes goes on after those 12.
    appendAt_ += static_cast<std::int64_t>(node_->bytes.size() - before);
    return error;
  }

  int Truncate(std::int64_t length) override {
    MutexLock hold(env_.mutex_);
    if (length < 0) return EINVAL;
    const auto size = static_cast<std::size_t>(length);
    if (size < node_->bytes.size() && env_.freeSpace_) {
      *env_.freeSpace_ += static_cast<long>(node_->bytes.size() - size);
    }
    node_->bytes.resize(size, '\0');
    return 0;
  }

  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    MutexLock hold(env_.mutex_);
    return env_.FaultsOf(path_).closeError;
  }

 private:
  MemEnv& env_;
  std::string path_;
  std::shared_ptr<Node> owner_;                  // keeps the bytes while the file is open
  Node* const node_ PT_GUARDED_BY(env_.mutex_);  // the bytes, shared with the env's table
  std::int64_t appendAt_ = 0;
  bool closed_ = false;
};

PathFaults MemEnv::FaultsOf(const std::string& path) const {
  const auto found = faults_.find(Normal(path));
  return found != faults_.end() ? found->second : PathFaults{};
}

// Stores as much of the front of the data as the limits allow and returns an error only when some
// was left out. Needs mutex_ held.
int MemEnv::WriteLocked(const std::string& path, Node& node, std::int64_t offset, const char* data,
                        std::size_t size) {
  if (offset < 0) return EINVAL;
  const PathFaults faults = FaultsOf(path);
  std::size_t fits = size;
  int error = 0;
  if (faults.writeBytesBeforeError >= 0) {
    // The allowance spans writes: with 50 allowed and 30 written, the next 30 bytes store 20 and
    // return writeError.
    const long left = std::max(0L, faults.writeBytesBeforeError - written_[path]);
    if (static_cast<std::size_t>(left) < fits)
      fits = static_cast<std::size_t>(left), error = faults.writeError;
  }
  const auto start = static_cast<std::size_t>(offset);
  if (freeSpace_) {
    // Bytes over the file's present end need room; the others do not.
    const std::size_t inside = start < node.bytes.size() ? node.bytes.size() - start : 0;
    // With 100 bytes in the file, 5 free and 30 bytes written at 90, 10 lie inside and 5 more find
    // room, so 15 are stored and ENOSPC is returned.
    const std::size_t room = inside + static_cast<std::size_t>(std::max(0L, *freeSpace_));
    if (room < fits) fits = room, error = ENOSPC;
  }
  if (fits > 0) {
    const std::size_t end = start + fits;
    const std::size_t before = node.bytes.size();
    if (node.bytes.size() < end) node.bytes.resize(end, '\0');
    std::memcpy(node.bytes.data() + start, data, fits);
    if (freeSpace_) *freeSpace_ -= static_cast<long>(node.bytes.size() - before);
    written_[path] += static_cast<long>(fits);
  }
  return fits < size ? error : 0;
}

OpenResult MemEnv::Open(const char* path, bool mustExist, bool exclusive, bool truncate) {
  MutexLock hold(mutex_);
  ++opens_;
  OpenResult result;
  const std::string name = Normal(path);
  const PathFaults faults = FaultsOf(name);
  auto found = files_.find(name);
  if (mustExist) {
    if (faults.openError != 0) result.error = faults.openError;
    else if (found == files_.end()) result.error = ENOENT;
  } else if (faults.createError != 0) {
    result.error = faults.createError;
  } else if (exclusive && found != files_.end()) {
    result.error = EEXIST;
  }
  // Errors leave before the table is touched, so a failed open neither creates nor empties a file.
  if (result.error != 0) return result;
  if (found == files_.end()) found = files_.emplace(name, std::make_shared<Node>()).first;
  if (truncate) {
    if (freeSpace_) *freeSpace_ += static_cast<long>(found->second->bytes.size());
    // Clears the shared node, so files already open on this path see it emptied too.
    found->second->bytes.clear();
  }
  result.file = std::make_unique<MemFile>(*this, name, found->second);
  return result;
}

OpenResult MemEnv::OpenForUpdate(const char* path) { return Open(path, true, false, false); }
OpenResult MemEnv::CreateExclusive(const char* path) { return Open(path, false, true, false); }
OpenResult MemEnv::CreateTruncated(const char* path) { return Open(path, false, false, true); }

int MemEnv::Rename(const char* fromPath, const char* toPath) {
  const std::string from = Normal(fromPath), to = Normal(toPath);
  MutexLock hold(mutex_);
  // The fault belongs to the target path, and it wins over a missing source.
  if (const int error = FaultsOf(to).renameError; error != 0) return error;
  const auto found = files_.find(from);
  if (found == files_.end()) return ENOENT;
  if (from == to) return 0;
  std::shared_ptr<Node> node = found->second;
  files_.erase(found);
  if (const auto old = files_.find(to); old != files_.end() && freeSpace_) {
    *freeSpace_ += static_cast<long>(old->second->bytes.size());
  }
  files_[to] = std::move(node);
  return 0;
}

int MemEnv::CopyReplace(const char* fromPath, const char* toPath) {
  const std::string from = Normal(fromPath), to = Normal(toPath);
  MutexLock hold(mutex_);
  const auto found = files_.find(from);
  if (found == files_.end()) return ENOENT;
  if (const int error = FaultsOf(to).createError; error != 0) return error;
  // The copy is a new file beside `to`: it needs room of its own.
  const std::string& bytes = found->second->bytes;
  // Checked before the old target's room is given back: copying 100 bytes with 60 free fails even
  // over an old file of 80.
  if (freeSpace_ && *freeSpace_ < static_cast<long>(bytes.size())) return ENOSPC;
  auto copy = std::make_shared<Node>(Node{bytes});
  if (freeSpace_) {
    *freeSpace_ -= static_cast<long>(bytes.size());
    if (const auto old = files_.find(to); old != files_.end())
      *freeSpace_ += static_cast<long>(old->second->bytes.size());
  }
  files_[to] = std::move(copy);
  return 0;
}

int MemEnv::Remove(const char* path) {
  MutexLock hold(mutex_);
  const auto found = files_.find(Normal(path));
  if (found == files_.end()) return ENOENT;
  if (freeSpace_) *freeSpace_ += static_cast<long>(found->second->bytes.size());
  files_.erase(found);
  return 0;
}

void MemEnv::Put(const std::string& path, const std::string& bytes) {
  MutexLock hold(mutex_);
  files_[Normal(path)] = std::make_shared<Node>(Node{bytes});
}

std::optional<std::string> MemEnv::Contents(const std::string& path) const {
  MutexLock hold(mutex_);
  const auto found = files_.find(Normal(path));
  if (found == files_.end()) return std::nullopt;
  return found->second->bytes;
}

std::vector<std::string> MemEnv::Paths() const {
  MutexLock hold(mutex_);
  std::vector<std::string> paths;
  for (const auto& [path, node] : files_) paths.push_back(path);
  return paths;
}

void MemEnv::SetFaults(const std::string& path, const PathFaults& faults) {
  MutexLock hold(mutex_);
  faults_[Normal(path)] = faults;
  // Restarts the allowance, so bytes written before this call don't count.
  written_[Normal(path)] = 0;
}

void MemEnv::ClearFaults() {
  MutexLock hold(mutex_);
  faults_.clear();
  written_.clear();
}

void MemEnv::SetFreeSpace(std::optional<long> bytes) {
  MutexLock hold(mutex_);
  // This is the room left from now on, with files already there not counted; no value means no
  // limit.
  freeSpace_ = bytes;
}

int MemEnv::opens() const {
  MutexLock hold(mutex_);
  return opens_;
}

}  // namespace cv
