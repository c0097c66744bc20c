// Service control over the pid-file backend, against a stand-in service
// program that keeps the state file as the web service does and can be told
// to misbehave; the systemd backend where it can be tested without systemd.
#include "kxServiceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxLog.h"
#include "kxStrings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

constexpr const char* kService = "FAKEservice";

bool Alive(long aPid) {
  std::string stat;
  if (kill(static_cast<pid_t>(aPid), 0) != 0) return false;
  if (!ReadFileText("/proc/" + std::to_string(aPid) + "/stat", stat)) return false;
  return stat[stat.rfind(')') + 2] != 'Z';
}

class PidFileServices : public ::testing::Test {
 protected:
  void SetUp() override {
    zRun = fs::path(gAppInfo->FolderBase()) / "run";
    fs::remove_all(zRun);
    fs::create_directories(zRun);
    gLogger->SetOnLogEvent([this](TLogger&, const std::string& aLine) { zLog += aLine + "\n"; });
    gLogger->SetActive(true);
  }
  void TearDown() override {
    SetServiceBackend(nullptr);
    // A stand-in left running by a failed test; never another process.
    const long pid = StatePid();
    std::error_code ec;
    if (pid > 0 && Alive(pid) &&
        fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::path(FAKE_SERVICE_PATH))
      kill(static_cast<pid_t>(pid), SIGKILL);
    gLogger->SetActive(false);
    gLogger->SetOnLogEvent(nullptr);
    fs::remove_all(zRun);
  }

  void Install(const std::string& aExe = FAKE_SERVICE_PATH) {
    std::ofstream(zRun / "FAKE.installed") << "exe=" << aExe << "\n";
  }
  void Mode(const std::string& aMode) { std::ofstream(zRun / "FAKE.mode") << aMode << "\n"; }
  void WriteState(long aPid, const std::string& aState) {
    std::ofstream(zRun / "FAKE.state") << "pid=" << aPid << "\nstate=" << aState << "\n";
  }
  long StatePid() const {
    std::string text;
    if (!ReadFileText(zRun / "FAKE.state", text)) return 0;
    const std::size_t at = text.find("pid=");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 4);
  }
  // Makes the routines use a pid-file backend with these limits, measured
  // on the test's wait clock.
  void UseLimits(TSvcWaitLimits aLimits) {
    aLimits.Now = [this] { return TSteady::time_point(std::chrono::milliseconds(zClockMs += zClockStep)); };
    SetServiceBackend(std::make_shared<TPidFileServices>(zRun, aLimits));
  }
  // How far the wait clock moved since aFrom.
  std::chrono::milliseconds ClockSince(long long aFrom) const {
    return std::chrono::milliseconds(zClockMs - aFrom);
  }
  std::uint32_t Status(std::string& aText) { return SvcGetStatus("", kService, aText); }
  // The status once it is aCode, or what it still is after ten seconds: the
  // wait clock may run out before the stand-in, started on a busy machine,
  // has written its first state.
  std::uint32_t StatusOnce(std::uint32_t aCode, std::string& aText) {
    const auto until = TSteady::now() + 10s;
    std::uint32_t code = Status(aText);
    while (code != aCode && TSteady::now() < until) {
      std::this_thread::sleep_for(10ms);
      code = Status(aText);
    }
    return code;
  }

  fs::path zRun;
  std::string zLog;
  // The wait clock moves only when read, by zClockStep ms each time: at 0 a
  // wait can end only by what it waits for, never by its limit.
  std::atomic<long long> zClockMs{0};
  std::atomic<int> zClockStep{0};
};

TEST(SvcStateText, EveryCodeHasItsText) {
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {0, "Not Installed"}, {1, "Stopped"}, {2, "Starting"}, {3, "Stopping"}, {4, "Running"},
      {5, "Resuming"},      {6, "Pausing"}, {7, "Paused"},   {8, "Not Installed"},
      {0xFFFFFFFF, "Not Installed"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(SvcStateText(code), text) << code;
}

TEST(SystemdStateCode, UnitStatesGiveTheServiceCodes) {
  struct TCase {
    const char* Load;
    const char* Active;
    const char* Sub;
    std::uint32_t Code;
  };
  const TCase cases[] = {
      {"loaded", "active", "running", kSvcRunning},
      {"loaded", "reloading", "reload", kSvcRunning},
      {"loaded", "activating", "start", kSvcStartPending},
      {"loaded", "activating", "start-pre", kSvcStartPending},
      // Restart= delay after the process ended: nothing runs until it passes.
      {"loaded", "activating", "auto-restart", kSvcStopped},
      {"loaded", "deactivating", "stop-sigterm", kSvcStopPending},
      {"loaded", "inactive", "dead", kSvcStopped},
      {"loaded", "failed", "failed", kSvcStopped},
      {"masked", "inactive", "dead", kSvcStopped},  // a masked unit may still be running
      {"masked", "active", "running", kSvcRunning},
      {"not-found", "inactive", "dead", kSvcNoStatus},  // no unit file: not installed
      {"error", "inactive", "dead", kSvcNoStatus},
      {"bad-setting", "inactive", "dead", kSvcNoStatus},
      {"", "", "", kSvcNoStatus},
      {"loaded", "something-new", "", kSvcNoStatus},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SystemdStateCode(c.Load, c.Active, c.Sub), c.Code) << c.Load << "/" << c.Active << "/" << c.Sub;
}

// This machine runs no systemd: every request must fail, and fail at once
// (no wait begins: the wait clock is never read).
TEST(SystemdServices, WithoutSystemdEveryRoutineFailsWithoutWaiting) {
  if (fs::exists("/run/systemd/system")) GTEST_SKIP() << "systemd runs this machine";
  int clockReads = 0;
  TSystemdServices systemd({.Now = [&] { ++clockReads; return TSteady::now(); }});
  std::string why;
  EXPECT_EQ(systemd.DescribedStatus("QX8_WWWservice", why), kSvcNoStatus);
  EXPECT_FALSE(why.empty()) << "no status needs its reason";
  TSvcFailure failure;
  EXPECT_FALSE(systemd.Stop("QX8_WWWservice", failure));
  EXPECT_NE(failure.Kind, TSvcFailure::TKind::None);
  EXPECT_FALSE(failure.Why.empty());
  EXPECT_FALSE(systemd.Start("QX8_WWWservice", failure));
  EXPECT_EQ(clockReads, 0);
}

TEST_F(PidFileServices, NotInstalledServiceHasNoStatusAndCannotBeControlled) {
  WriteState(getpid(), "running");  // a state file alone does not make a service
  std::string text;
  EXPECT_EQ(Status(text), kSvcNoStatus);
  EXPECT_EQ(text, "Not Installed");
  TSvcFailure failure;
  EXPECT_FALSE(SvcStop("", kService, failure));
  EXPECT_EQ(failure.Kind, TSvcFailure::TKind::NotInstalled);
  EXPECT_FALSE(SvcStart("", kService, failure));
  EXPECT_EQ(failure.Kind, TSvcFailure::TKind::NotInstalled);
  EXPECT_THAT(failure.Why, ::testing::HasSubstr("FAKE.installed"));
  EXPECT_THAT(zLog, ::testing::HasSubstr("not installed"));
}

// After a crash the state file stays behind, and its pid may be reused by
// any other process: that must read as stopped and never be signalled.
TEST_F(PidFileServices, StaleOrForeignStateFileReadsStoppedAndNothingIsSignalled) {
  Install();
  std::string text;
  EXPECT_EQ(Status(text), kSvcStopped);
  EXPECT_EQ(text, "Stopped");

  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  WriteState(gone, "running");
  EXPECT_EQ(Status(text), kSvcStopped);

  const pid_t other = fork();
  if (other == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  WriteState(other, "running");
  EXPECT_EQ(Status(text), kSvcStopped);
  EXPECT_TRUE(SvcStop("", kService));
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "an unrelated process was stopped";
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

TEST_F(PidFileServices, StartStopAndRestartOfARunningService) {
  Install();
  Mode("normal");
  std::string text;
  ASSERT_TRUE(SvcStart("", kService)) << zLog;
  EXPECT_EQ(Status(text), kSvcRunning);
  EXPECT_EQ(text, "Running");
  EXPECT_TRUE(SvcIsRunning("", kService));
  const long first = StatePid();
  ASSERT_TRUE(Alive(first));
  EXPECT_NE(getsid(static_cast<pid_t>(first)), getsid(0)) << "the service must run in its own session";

  // Only this machine's services can be reached.
  EXPECT_EQ(SvcGetStatus("elsewhere.invalid", kService, text), kSvcNoStatus);
  EXPECT_FALSE(SvcStop("elsewhere.invalid", kService));
  EXPECT_TRUE(SvcIsRunning("", kService));

  ASSERT_TRUE(SvcStart("", kService)) << zLog;  // a running service is restarted
  const long second = StatePid();
  EXPECT_NE(second, first);
  EXPECT_FALSE(Alive(first));

  EXPECT_TRUE(SvcStop("", kService)) << zLog;
  EXPECT_EQ(Status(text), kSvcStopped);
  EXPECT_FALSE(fs::exists(zRun / "FAKE.state"));
  EXPECT_FALSE(Alive(second));
  EXPECT_TRUE(SvcStop("", kService));  // already stopped
}

TEST_F(PidFileServices, FailedStartIsFalseAsSoonAsTheProgramEnds) {
  Install();
  Mode("fail");
  UseLimits({.Stop = 20s, .Start = 20s, .Poll = 20ms});  // the clock stands still
  TSvcFailure failure;
  EXPECT_FALSE(SvcStart("", kService, failure));
  EXPECT_EQ(failure.Kind, TSvcFailure::TKind::Failed);
  EXPECT_THAT(failure.Why, ::testing::HasSubstr("did not start"));
  EXPECT_THAT(zLog, ::testing::Not(::testing::HasSubstr("within"))) << "it ended by its limit";
  std::string text;
  EXPECT_EQ(Status(text), kSvcStopped);
  EXPECT_THAT(zLog, ::testing::HasSubstr("did not start"));
}

TEST_F(PidFileServices, WaitsEndAtTheirLimit) {
  Install();
  UseLimits({.Stop = 600ms, .Start = 600ms, .Poll = 20ms});
  std::string text;

  // Each reading moves the clock 100 ms: the wait ends at 600 ms, not
  // before, and at the first reading past it.
  constexpr std::chrono::milliseconds kEndsBy{600 + 2 * 100};
  Mode("hang");  // never reports running
  zClockStep = 100;
  auto from = zClockMs.load();
  EXPECT_FALSE(SvcStart("", kService));
  EXPECT_GE(ClockSince(from), 600ms);
  EXPECT_LE(ClockSince(from), kEndsBy);
  EXPECT_THAT(zLog, ::testing::HasSubstr("did not report running within 600 ms"));
  ASSERT_EQ(StatusOnce(kSvcStartPending, text), kSvcStartPending);
  EXPECT_EQ(text, "Starting");
  zClockStep = 0;
  EXPECT_TRUE(SvcStop("", kService)) << zLog;  // a pending start can be stopped

  Mode("stubborn");  // ignores the stop request
  ASSERT_TRUE(SvcStart("", kService)) << zLog;
  zClockStep = 100;
  from = zClockMs.load();
  TSvcFailure failure;
  EXPECT_FALSE(SvcStop("", kService, failure));
  EXPECT_GE(ClockSince(from), 600ms);
  EXPECT_LE(ClockSince(from), kEndsBy);
  EXPECT_EQ(Status(text), kSvcRunning);
  EXPECT_THAT(zLog, ::testing::HasSubstr("did not stop within 600 ms"));
  EXPECT_EQ(failure.Kind, TSvcFailure::TKind::Failed);
  EXPECT_THAT(failure.Why, ::testing::HasSubstr("did not stop within 600 ms"));
  const long pid = StatePid();
  EXPECT_FALSE(SvcStart("", kService, failure)) << "a restart that could not stop the old process";
  EXPECT_THAT(failure.Why, ::testing::HasSubstr("did not stop within 600 ms")) << "the stop's reason, passed on";
  EXPECT_EQ(StatePid(), pid);
}

// Staff who may edit the settings but not signal the service's process get
// false and a reason at once, and the service goes on running.
TEST_F(PidFileServices, CallerWithoutTheRightToStopGetsFalseAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to stop the service as another user";
  Install();
  Mode("normal");
  ASSERT_TRUE(SvcStart("", kService)) << zLog;
  // The other user may read the run folder, as the quirolex group can.
  for (fs::path folder = zRun; folder != fs::path(gAppInfo->FolderBase()).parent_path().parent_path();
       folder = folder.parent_path())
    fs::permissions(folder, fs::perms(0755));
  fs::permissions(fs::path(gAppInfo->FolderBase()).parent_path().parent_path(), fs::perms(0755));

  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    zLog.clear();
    int clockReads = 0;  // no wait begins: the stop is refused before it
    TSvcFailure failure;
    const bool stopped =
        TPidFileServices(zRun, {.Poll = 20ms, .Now = [&] { ++clockReads; return TSteady::now(); }})
            .Stop(kService, failure);
    const bool atOnce = clockReads == 0;
    const bool told = failure.Kind == TSvcFailure::TKind::NotAllowed &&
                      failure.Why.find("Operation not permitted") != std::string::npos;
    _exit(stopped ? 1 : !atOnce ? 2 : zLog.find("Operation not permitted") == std::string::npos ? 4 : !told ? 5 : 0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 stopped, 2 waited, 3 no user switch, 4 no reason logged, 5 not told as no right";
  std::string text;
  EXPECT_EQ(Status(text), kSvcRunning);
}

TEST_F(PidFileServices, ProgramThatCannotRunIsReported) {
  const fs::path notProgram = zRun / "not-a-program";
  std::ofstream(notProgram) << "plain text\n";
  Install(notProgram.string());
  EXPECT_FALSE(SvcStart("", kService));
  EXPECT_THAT(zLog, ::testing::HasSubstr("cannot run"));
}

}  // namespace
