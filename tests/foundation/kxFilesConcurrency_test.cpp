// Atomic writes from many threads beside threads that create files the
// ordinary way: no file may get any mode but the one the umask gives, which
// fails when a writer flips the process's umask to read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kxFiles.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The umask as the kernel reports it, read without changing it.
mode_t KernelUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  ADD_FAILURE() << "no Umask line in /proc/self/status";
  return 0;
}

TEST(FilesConcurrency, AtomicWritesNeverChangeTheModeOfFilesOtherThreadsCreate) {
  const mode_t mask = KernelUmask();
  if ((0666 & ~mask) == 0666) GTEST_SKIP() << "umask 0 gives every file 0666: nothing to tell apart";
  const mode_t expected = 0666 & ~mask;
  TTempDir dir;
  constexpr int kWriters = 8;
  constexpr int kCreators = 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::atomic<int> writes{0};
  std::atomic<int> creates{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        WriteFileAtomic(dir / ("atomic" + std::to_string(w) + "_" + std::to_string(i)), "content",
                        TFileSync::None);
        ++writes;
      }
    });
  }
  for (int c = 0; c < kCreators; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        const fs::path path = dir / ("plain" + std::to_string(c) + "_" + std::to_string(i));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
        ++creates;
      }
    });
  }
  for (auto& t : threads) t.join();

  int wrong = 0;
  std::string firstWrong;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    if ((st.st_mode & 07777) != expected && wrong++ == 0) firstWrong = entry.path().filename();
  }
  EXPECT_EQ(wrong, 0) << "e.g. " << firstWrong << " after " << writes << " writes, " << creates
                      << " files created";
  EXPECT_EQ(KernelUmask(), mask);
  EXPECT_GT(writes, kWriters);
  EXPECT_GT(creates, kCreators);
}

}  // namespace
