// Clang's thread-safety analysis (-Wthread-safety): the annotations and a
// mutex that carries them. Under gcc the macros are empty.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define CV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) CV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY CV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) CV_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) CV_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) CV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) CV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) CV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) CV_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS CV_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace cv {

// std::mutex as a capability the analysis knows.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for a scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace cv
