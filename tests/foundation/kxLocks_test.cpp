/*
 * Checks TReentrantRWLock through the standard unique_lock and shared_lock wrappers. A thread
 * holding the write side may take it again or take a read lock, and HeldByMe follows this. Under
 * contention, writers exclude each other and readers.
 */
#include "kxLocks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

TEST(ReentrantRWLock, WriterMayReenterForWritingAndReading) {
  TReentrantRWLock lock;
  std::unique_lock outer(lock);
  {
    std::unique_lock inner(lock);
    std::shared_lock read(lock);
    EXPECT_TRUE(lock.HeldByMe());
  }
  EXPECT_TRUE(lock.HeldByMe());
  outer.unlock();
  EXPECT_FALSE(lock.HeldByMe());
  // Released completely: another thread can now write.
  std::thread([&] { std::unique_lock again(lock); }).join();
}

TEST(ReentrantRWLock, WritersExcludeEachOtherAndReaders) {
  TReentrantRWLock lock;
  long counter = 0;  // guarded by lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::unique_lock w(lock);
        // The write side is locked twice in every iteration, so each nested lock must be granted
        // to the thread that already holds it.
        std::unique_lock nested(lock);
        ++counter;
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::shared_lock r(lock);
        const long seen = counter;
        // The reader's two reads of counter agree only if no writer runs while the shared lock is
        // held.
        EXPECT_EQ(seen, counter);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 4 * 20000);
}
