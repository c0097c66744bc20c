/*
 * Forwards each service-control routine to one backend, fetched per call: the override a test has
 * set, or else a fresh backend from MakeServiceBackend. The status, stop and start routines first
 * refuse any machine other than this one. They then catch any exception, so callers get code 0 or
 * false. Failures are logged through SvcLog and recorded in the caller's TSvcFailure by SvcFail,
 * whose false result the routines return directly.
 */
#include "kxServiceManager.h"

#include <unistd.h>

#include <array>
#include <exception>
#include <mutex>
#include <system_error>

#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "kxServiceManagerImpl.h"

namespace {

std::mutex gBackendLock;
std::shared_ptr<TServiceBackend> gBackendOverride;  // guarded by gBackendLock

// Copies the override under the lock, so a concurrent SetServiceBackend cannot drop it mid-call.
// The lock is released before a new backend is built.
std::shared_ptr<TServiceBackend> CurrentBackend() {
  {
    std::scoped_lock lock(gBackendLock);
    if (gBackendOverride) return gBackendOverride;
  }
  return MakeServiceBackend();
}

// Only this machine's service manager can be reached.
bool IsLocalMachine(std::string_view aMachine) {
  // After trimming, empty, ".", "localhost" in any case, and this host's name all count as local.
  const std::string machine = Trim(aMachine);
  if (machine.empty() || machine == "." || SameText(machine, "localhost")) return true;
  // The array is zero-filled and gethostname gets one byte less, so the name always ends in a
  // null, even when truncated.
  std::array<char, 256> host{};
  return gethostname(host.data(), host.size() - 1) == 0 && SameText(machine, host.data());
}

}  // namespace

// Swallows logger exceptions, so logging never turns a service result into a throw.
void SvcLog(std::string_view aMsg) {
  try {
    gLogger->Log("Service control : " + std::string(aMsg));
  } catch (const std::exception&) {
    // The log reports its own write failures; service control goes on.
  }
}

std::string SvcStateText(std::uint32_t aCode) {
  switch (aCode) {
    case kSvcStopped: return "Stopped";
    case kSvcStartPending: return "Starting";
    case kSvcStopPending: return "Stopping";
    case kSvcRunning: return "Running";
    case kSvcContinuePending: return "Resuming";
    case kSvcPausePending: return "Pausing";
    case kSvcPaused: return "Paused";
    default: return "Not Installed";
  }
}

std::uint32_t SvcGetStatus(std::string_view aMachine, std::string_view aService, std::string& aStatus) {
  std::uint32_t code = kSvcNoStatus;
  std::string detail;
  try {
    if (IsLocalMachine(aMachine))
      code = CurrentBackend()->DescribedStatus(aService, detail);
    else
      detail = "cannot reach the service manager of " + std::string(aMachine);
  } catch (const std::exception&) {
    // An exception reads as no status, so aStatus becomes "Not Installed".
    code = kSvcNoStatus;
  }
  aStatus = SvcStateText(code);
  // Example: machine "other" gives code 0 and "Not Installed - cannot reach the service manager of
  // other".
  if (!detail.empty()) aStatus += " - " + detail;
  return code;
}

bool SvcIsRunning(std::string_view aMachine, std::string_view aService) {
  std::string ignored;
  return SvcGetStatus(aMachine, aService, ignored) == kSvcRunning;
}

bool SvcFail(TSvcFailure& aFailure, TSvcFailure::TKind aKind, std::string aWhy) {
  SvcLog(aWhy);
  aFailure.Kind = aKind;
  aFailure.Why = std::move(aWhy);
  return false;
}

bool SvcStop(std::string_view aMachine, std::string_view aService) {
  TSvcFailure ignored;
  return SvcStop(aMachine, aService, ignored);
}

bool SvcStop(std::string_view aMachine, std::string_view aService, TSvcFailure& aFailure) {
  // Cleared first, so a failure left in a reused object from an earlier call never survives a
  // success.
  aFailure = {};
  try {
    if (!IsLocalMachine(aMachine))
      return SvcFail(aFailure, TSvcFailure::TKind::Failed,
                     "cannot reach the service manager of " + std::string(aMachine));
    return CurrentBackend()->Stop(aService, aFailure);
  } catch (const std::exception& e) {
    return SvcFail(aFailure, TSvcFailure::TKind::Failed, "stop of " + std::string(aService) + " failed: " + e.what());
  }
}

bool SvcStart(std::string_view aMachine, std::string_view aService) {
  TSvcFailure ignored;
  return SvcStart(aMachine, aService, ignored);
}

bool SvcStart(std::string_view aMachine, std::string_view aService, TSvcFailure& aFailure) {
  aFailure = {};
  try {
    if (!IsLocalMachine(aMachine))
      return SvcFail(aFailure, TSvcFailure::TKind::Failed,
                     "cannot reach the service manager of " + std::string(aMachine));
    // One backend serves the status check, the stop and the start alike.
    const std::shared_ptr<TServiceBackend> backend = CurrentBackend();
    // A service that will not stop is still the old one: no restart.
    if (backend->Status(aService) == kSvcRunning && !backend->Stop(aService, aFailure)) {
      // aFailure already holds the backend's reason; this adds a log line for the failed restart.
      SvcLog(std::string(aService) + " could not be stopped for its restart");
      return false;
    }
    return backend->Start(aService, aFailure);
  } catch (const std::exception& e) {
    return SvcFail(aFailure, TSvcFailure::TKind::Failed, "start of " + std::string(aService) + " failed: " + e.what());
  }
}

std::unique_ptr<TServiceBackend> MakeServiceBackend() {
  std::error_code ec;
  // The error_code overload keeps a failed check from throwing; the code then falls through to the
  // pid-file backend.
  if (std::filesystem::is_directory("/run/systemd/system", ec))
    return std::make_unique<TSystemdServices>();
  return std::make_unique<TPidFileServices>(std::filesystem::path(gAppInfo->FolderBase()) / "run");
}

void SetServiceBackend(std::shared_ptr<TServiceBackend> aBackend) {
  std::scoped_lock lock(gBackendLock);
  gBackendOverride = std::move(aBackend);
}
