// TReentrantRWLock: a multi-reader, exclusive-writer lock that the writing
// thread may take again, for writing or reading, while it holds it (objects
// whose writers call their own readers, such as the server information
// record and the trace log). Meets the standard Lockable and SharedLockable
// requirements, so std::unique_lock / std::shared_lock / std::scoped_lock
// work with it. A reader may not upgrade to writing while it reads.
// Thread-safe; not copyable.
#pragma once

#include <atomic>
#include <shared_mutex>
#include <thread>

class TReentrantRWLock {
 public:
  TReentrantRWLock() = default;
  TReentrantRWLock(const TReentrantRWLock&) = delete;
  TReentrantRWLock& operator=(const TReentrantRWLock&) = delete;

  void lock() {
    if (HeldByMe()) {
      ++zDepth;
      return;
    }
    zMutex.lock();
    zWriter.store(std::this_thread::get_id(), std::memory_order_relaxed);
    zDepth = 1;
  }

  void unlock() {
    if (--zDepth == 0) {
      zWriter.store(std::thread::id(), std::memory_order_relaxed);
      zMutex.unlock();
    }
  }

  void lock_shared() {
    if (HeldByMe()) {
      ++zDepth;  // a read nested in this thread's write
      return;
    }
    zMutex.lock_shared();
  }

  void unlock_shared() {
    if (HeldByMe()) {
      unlock();
      return;
    }
    zMutex.unlock_shared();
  }

  // True when the calling thread holds the lock for writing.
  bool HeldByMe() const {
    return zWriter.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::shared_mutex zMutex;
  std::atomic<std::thread::id> zWriter{};  // the writing thread, or none
  int zDepth = 0;                          // guarded by zMutex (written only by the writer)
};
