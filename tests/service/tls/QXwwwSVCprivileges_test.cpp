// The capabilities left after start, read back from /proc/self/status in a
// child process (so the test runner keeps its own).
#include "tls/QXwwwSVCprivileges.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace {

// CapInh, CapPrm, CapEff, CapAmb of this process.
std::map<std::string, std::uint64_t> Capabilities() {
  std::map<std::string, std::uint64_t> sets;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    for (const char* name : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
      if (line.rfind(std::string(name) + ":", 0) == 0) sets[name] = std::stoull(line.substr(7), nullptr, 16);
  return sets;
}

constexpr std::uint64_t kBind = 1u << 10;  // CAP_NET_BIND_SERVICE

// Runs aCheck in a child after LimitCapabilities(aKeep); the child's exit
// code is the number of failed expectations.
int InChild(bool aKeep, std::uint64_t aExpectedPermitted) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!LimitCapabilities(aKeep).empty()) _exit(100);
    const auto sets = Capabilities();
    int failed = 0;
    failed += sets.at("CapPrm") != aExpectedPermitted;
    failed += sets.at("CapEff") != aExpectedPermitted;
    failed += sets.at("CapInh") != 0;
    failed += sets.at("CapAmb") != 0;
    _exit(failed);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Privileges, AllDroppedWithoutALowPort) { EXPECT_EQ(InChild(false, 0), 0); }

TEST(Privileges, OnlyTheLowPortRightKeptForALowPort) {
  // Expected: what the process had of that one capability.
  EXPECT_EQ(InChild(true, Capabilities().at("CapPrm") & kBind), 0);
}

TEST(Privileges, LowPorts) {
  EXPECT_TRUE(IsLowPort(443));
  EXPECT_TRUE(IsLowPort(80));
  EXPECT_FALSE(IsLowPort(1024));
  EXPECT_FALSE(IsLowPort(0));  // no redirect port
}

}  // namespace
