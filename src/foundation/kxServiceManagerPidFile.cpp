// The pid-file backend of service control: the service program records its
// pid and state in its run folder; see TPidFileServices in the header.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "kxFiles.h"
#include "kxServiceManager.h"
#include "kxServiceManagerImpl.h"
#include "kxServiceState.h"
#include "kxStrings.h"

namespace {

// "QX8_WWWservice" is kept by the program "QX8_WWW".
std::string ProgramOf(std::string_view aService) {
  constexpr std::string_view kSuffix = "service";
  if (aService.size() > kSuffix.size() && aService.ends_with(kSuffix))
    aService.remove_suffix(kSuffix.size());
  return std::string(aService);
}

// The value of "aKey=value" among the lines of aText, trimmed; "" when absent.
// The path behind /proc/<pid>/exe; "" when it cannot be read. A program
// file replaced while it runs reads with " (deleted)" after its name.
std::string ExeOfProcess(long aPid) {
  std::vector<char> buffer(4096);
  const std::string link = "/proc/" + std::to_string(aPid) + "/exe";
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return "";
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

// The first command-line argument of a process; "" when it has none (a
// zombie) or is gone.
std::string Argv0OfProcess(long aPid) {
  std::string cmdline;
  if (!ReadFileText("/proc/" + std::to_string(aPid) + "/cmdline", cmdline)) return "";
  return cmdline.substr(0, cmdline.find('\0'));
}

// A process that exists and has not ended: a child that ended but was not
// yet reaped by its parent still answers kill(pid, 0).
bool IsLiveProcess(long aPid) {
  if (aPid <= 1) return false;
  if (kill(static_cast<pid_t>(aPid), 0) != 0 && errno != EPERM) return false;
  std::string stat;
  if (!ReadFileText("/proc/" + std::to_string(aPid) + "/stat", stat)) return false;
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

// aPid runs aExe. Where another user's process hides its executable link,
// the program name it was started with has to do.
bool IsProcessOf(long aPid, const std::filesystem::path& aExe) {
  if (!IsLiveProcess(aPid)) return false;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::weakly_canonical(aExe, ec);
  const std::string linked = ExeOfProcess(aPid);
  if (!linked.empty()) return std::filesystem::path(linked) == exe;
  const std::string argv0 = Argv0OfProcess(aPid);
  return !argv0.empty() && std::filesystem::path(argv0).filename() == aExe.filename();
}

std::string Millis(std::chrono::milliseconds aTime) { return std::to_string(aTime.count()) + " ms"; }

// Starts aExe in a new session, detached from this process: the middle
// child exits at once, so the service is never our child and never our
// zombie. Gives the service's pid, or -1 with aWhy set.
long SpawnDetached(const std::filesystem::path& aExe, std::string& aWhy) {
  const std::string exe = aExe.string();
  char* const argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    aWhy = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t middle = fork();
  if (middle < 0) {
    aWhy = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (middle == 0) {
    // Only async-signal-safe calls from here to exec.
    setsid();
    const pid_t service = fork();
    if (service != 0) {
      const long pid = service;
      (void)!write(report[1], &pid, sizeof pid);
      _exit(0);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // Nothing of ours (sockets, ctest's pipes, the window system) leaks in.
    const unsigned keep = static_cast<unsigned>(report[1]);
    if (keep > 3) close_range(3, keep - 1, 0);
    close_range(keep + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    execv(argv[0], argv);
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  long service = -1;
  int err = 0;
  const bool gotPid = read(report[0], &service, sizeof service) == sizeof service;
  // The pipe closes on exec, or carries exec's error.
  const bool execFailed = gotPid && read(report[0], &err, sizeof err) == sizeof err;
  close(report[0]);
  if (!gotPid || service <= 0) {
    aWhy = "could not start a process";
    return -1;
  }
  if (execFailed) {
    aWhy = "cannot run " + exe + ": " + std::strerror(err);
    return -1;
  }
  return service;
}

}  // namespace

TPidFileServices::TPidFileServices(std::filesystem::path aRunFolder, TSvcWaitLimits aLimits)
    : zRunFolder(std::move(aRunFolder)), zLimits(aLimits) {}

std::filesystem::path TPidFileServices::StateFile(std::string_view aService) const {
  return zRunFolder / (ProgramOf(aService) + ".state");
}

std::filesystem::path TPidFileServices::InstalledFile(std::string_view aService) const {
  return zRunFolder / (ProgramOf(aService) + ".installed");
}

TPidFileServices::TState TPidFileServices::xRead(std::string_view aService) const {
  TState result;
  std::string installed;
  if (!ReadFileText(InstalledFile(aService), installed)) return result;
  const std::string exe = ServiceRecordValue(installed, "exe");
  if (exe.empty()) return result;
  result.Code = kSvcStopped;
  std::string state;
  if (!ReadFileText(StateFile(aService), state)) return result;
  const std::optional<TServiceStateRecord> record = ParseServiceState(state);
  if (!record || !IsProcessOf(record->Pid, exe)) return result;
  if (record->State == kServiceStarting) result.Code = kSvcStartPending;
  else if (record->State == kServiceRunning) result.Code = kSvcRunning;
  else if (record->State == kServiceStopping) result.Code = kSvcStopPending;
  else result.Code = kSvcNoStatus;
  result.Pid = record->Pid;
  return result;
}

std::uint32_t TPidFileServices::Status(std::string_view aService) { return xRead(aService).Code; }

bool TPidFileServices::Stop(std::string_view aService, TSvcFailure& aFailure) {
  const std::string name(aService);
  const TState first = xRead(aService);
  if (first.Code == kSvcStopped) return true;
  if (first.Code == kSvcNoStatus)
    return SvcFail(aFailure, TSvcFailure::TKind::NotInstalled,
                   name + " is not installed (no " + InstalledFile(aService).string() + ")");
  if (kill(static_cast<pid_t>(first.Pid), SIGTERM) != 0 && errno != ESRCH) {
    const int err = errno;
    return SvcFail(aFailure, err == EPERM ? TSvcFailure::TKind::NotAllowed : TSvcFailure::TKind::Failed,
                   "cannot stop " + name + " (pid " + std::to_string(first.Pid) + "): " + std::strerror(err));
  }
  // Until the service notices the signal it may still report its old state.
  const auto deadline = zLimits.Now() + zLimits.Stop;
  for (;;) {
    const std::uint32_t code = xRead(aService).Code;
    // The state file goes just before the process ends; a restart must not
    // meet the old process still holding its port.
    if (code == kSvcStopped && !IsLiveProcess(first.Pid)) return true;
    if (code != kSvcStopped && code != kSvcStopPending && code != first.Code)
      return SvcFail(aFailure, TSvcFailure::TKind::Failed,
                     name + " went to state " + SvcStateText(code) + " while stopping");
    if (zLimits.Now() >= deadline)
      return SvcFail(aFailure, TSvcFailure::TKind::Failed, name + " did not stop within " + Millis(zLimits.Stop));
    std::this_thread::sleep_for(zLimits.Poll);
  }
}

bool TPidFileServices::Start(std::string_view aService, TSvcFailure& aFailure) {
  const std::string name(aService);
  const TState first = xRead(aService);
  long spawned = -1;
  switch (first.Code) {
    case kSvcRunning:
      return true;
    case kSvcStartPending:  // someone else's start: wait for it
      break;
    case kSvcStopped: {
      std::string installed, why;
      ReadFileText(InstalledFile(aService), installed);
      spawned = SpawnDetached(ServiceRecordValue(installed, "exe"), why);
      if (spawned < 0) return SvcFail(aFailure, TSvcFailure::TKind::Failed, "cannot start " + name + ": " + why);
      break;
    }
    case kSvcNoStatus:
      return SvcFail(aFailure, TSvcFailure::TKind::NotInstalled,
                     name + " is not installed (no " + InstalledFile(aService).string() + ")");
    default:
      return SvcFail(aFailure, TSvcFailure::TKind::Failed,
                     name + " cannot be started while " + SvcStateText(first.Code));
  }
  const auto deadline = zLimits.Now() + zLimits.Start;
  for (;;) {
    const std::uint32_t code = xRead(aService).Code;
    if (code == kSvcRunning) return true;
    // Stopped only until the new process has written its first state.
    const bool pending = code == kSvcStartPending || (code == kSvcStopped && IsLiveProcess(spawned));
    if (!pending)
      return SvcFail(aFailure, TSvcFailure::TKind::Failed,
                     name + " did not start (state " + SvcStateText(code) + ")");
    if (zLimits.Now() >= deadline)
      return SvcFail(aFailure, TSvcFailure::TKind::Failed,
                     name + " did not report running within " + Millis(zLimits.Start));
    std::this_thread::sleep_for(zLimits.Poll);
  }
}
