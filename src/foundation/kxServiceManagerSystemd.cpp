// The systemd backend of service control, over sd-bus. No libsystemd error
// or pointer leaves this file; every call gets its own bus connection.
#include <systemd/sd-bus.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kxServiceManager.h"
#include "kxServiceManagerImpl.h"

namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kJobInterface = "org.freedesktop.systemd1.Job";
// A method call that systemd does not answer within this time fails.
constexpr std::uint64_t kCallTimeoutUsec = 10'000'000;

// Frees what sd-bus hands out, on every way out.
struct TBusError {
  sd_bus_error z{};  // SD_BUS_ERROR_NULL, without its C compound literal
  ~TBusError() { sd_bus_error_free(&z); }
};
struct TBusText {
  char* z = nullptr;
  ~TBusText() { free(z); }
};
struct TBusMessage {
  sd_bus_message* z = nullptr;
  ~TBusMessage() { sd_bus_message_unref(z); }
};

std::string Why(int aResult, const sd_bus_error& aError) {
  if (aError.message) return std::string(aError.name ? aError.name : "") + ": " + aError.message;
  return std::strerror(-aResult);
}

bool Denied(int aResult, const sd_bus_error& aError) {
  return sd_bus_error_has_names(&aError, SD_BUS_ERROR_ACCESS_DENIED,
                                SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED) ||
         aResult == -EACCES || aResult == -EPERM;
}

// A refusal names the caller: the fix is to run as root or as a user that
// polkit lets control the unit.
std::string Refusal(const char* aMethod, const std::string& aUnit, int aResult, const sd_bus_error& aError) {
  if (!Denied(aResult, aError)) return std::string(aMethod) + " " + aUnit + " refused: " + Why(aResult, aError);
  const passwd* user = getpwuid(geteuid());
  const std::string who = user ? user->pw_name : "uid " + std::to_string(geteuid());
  return "user " + who + " may not control " + aUnit +
         " (neither root nor allowed by a polkit rule); " + aMethod + " refused: " + Why(aResult, aError);
}

// A unit as systemd describes it.
struct TUnitState {
  std::string Load, Active, Sub;
  std::string Text;  // the service's own status line (sd_notify STATUS=)
  std::string Why;   // why it has no status or failed; empty otherwise

  std::uint32_t Code() const { return SystemdStateCode(Load, Active, Sub); }
  // Not on its way anywhere: running, or stopped with no restart pending.
  bool Settled() const {
    return Active == "active" || Active == "reloading" || Active == "inactive" || Active == "failed";
  }
  std::string Detail() const {
    if (Code() == kSvcNoStatus) return Why;
    // The status text of a process that ended cleanly is stale.
    if (Active == "inactive") return "";
    if (Sub == "auto-restart")
      return "no process; systemd starts it again shortly" + (Text.empty() ? "" : " (it said: " + Text + ")");
    if (!Why.empty()) return Text.empty() ? Why : Why + ": " + Text;
    return Text;
  }
};

// One connection to the system bus, closed when it goes.
class TSystemBus {
 public:
  TSystemBus() {
    const int r = sd_bus_open_system(&zBus);
    if (r < 0) {
      zBus = nullptr;
      zWhy = std::string("cannot reach the system bus: ") + std::strerror(-r);
      return;
    }
    sd_bus_set_method_call_timeout(zBus, kCallTimeoutUsec);
    sd_bus_set_allow_interactive_authorization(zBus, 0);
  }
  ~TSystemBus() { sd_bus_flush_close_unref(zBus); }
  TSystemBus(const TSystemBus&) = delete;
  TSystemBus& operator=(const TSystemBus&) = delete;

  bool Open() const { return zBus != nullptr; }
  const std::string& LastError() const { return zWhy; }
  // The last job was refused because of who asked.
  bool LastDenied() const { return zDenied; }

  // A text property of the object at aPath.
  bool Property(const std::string& aPath, const char* aInterface, const char* aName, std::string& aValue) {
    TBusError error;
    TBusText text;
    const int r = sd_bus_get_property_string(zBus, kDestination, aPath.c_str(), aInterface, aName,
                                             &error.z, &text.z);
    if (r < 0) {
      zWhy = Why(r, error.z);
      return false;
    }
    aValue = text.z ? text.z : "";
    return true;
  }

  // What systemd says about the unit at aUnitPath; a property that cannot
  // be read leaves the state unloaded, with the reason in LastError.
  TUnitState Unit(const std::string& aUnitPath) {
    TUnitState unit;
    if (!Property(aUnitPath, kUnitInterface, "LoadState", unit.Load) ||
        !Property(aUnitPath, kUnitInterface, "ActiveState", unit.Active) ||
        !Property(aUnitPath, kUnitInterface, "SubState", unit.Sub)) {
      unit.Load.clear();
      unit.Why = zWhy;
      return unit;
    }
    if (unit.Code() == kSvcNoStatus) {
      unit.Why = LoadError(aUnitPath);
      if (unit.Why.empty()) unit.Why = "its unit is " + unit.Load;
      return unit;
    }
    std::string result;
    if (unit.Active == "failed" && Property(aUnitPath, kServiceInterface, "Result", result))
      unit.Why = "failed (" + result + ")";
    Property(aUnitPath, kServiceInterface, "StatusText", unit.Text);
    return unit;
  }

  // Why systemd could not load the unit ("Unit X.service not found."), or
  // empty.
  std::string LoadError(const std::string& aUnitPath) {
    TBusError error;
    TBusMessage reply;
    const char* name = nullptr;
    const char* message = nullptr;
    if (sd_bus_get_property(zBus, kDestination, aUnitPath.c_str(), kUnitInterface, "LoadError",
                            &error.z, &reply.z, "(ss)") < 0 ||
        sd_bus_message_read(reply.z, "(ss)", &name, &message) < 0)
      return "";
    return message ? message : "";
  }

  // Manager.StartUnit / StopUnit in "replace" mode; aJob receives the job's
  // object path.
  bool UnitJob(const char* aMethod, const std::string& aUnit, std::string& aJob) {
    TBusError error;
    TBusMessage reply;
    int r = sd_bus_call_method(zBus, kDestination, kManagerPath, kManagerInterface, aMethod, &error.z,
                               &reply.z, "ss", aUnit.c_str(), "replace");
    const char* job = nullptr;
    if (r >= 0) r = sd_bus_message_read(reply.z, "o", &job);
    if (r < 0) {
      zWhy = Refusal(aMethod, aUnit, r, error.z);
      zDenied = Denied(r, error.z);
      return false;
    }
    aJob = job ? job : "";
    return true;
  }

  // The job is still queued or running (a finished job's object is gone).
  bool JobPending(const std::string& aJob) {
    std::string state;
    return !aJob.empty() && Property(aJob, kJobInterface, "State", state);
  }

 private:
  sd_bus* zBus = nullptr;
  std::string zWhy;
  bool zDenied = false;
};

std::string UnitName(std::string_view aService) { return std::string(aService) + ".service"; }

std::string UnitPath(const std::string& aUnit) {
  TBusText path;
  if (sd_bus_path_encode("/org/freedesktop/systemd1/unit", aUnit.c_str(), &path.z) < 0) return "";
  return path.z;
}

// Sends the start or stop job and waits for aTarget with the unit settled
// (a stop must also cancel a pending restart). The wait ends with false when
// the unit leaves aPending for another state after its job has finished, or
// when aLimit has passed.
bool RunJob(const char* aMethod, std::string_view aService, std::uint32_t aTarget, std::uint32_t aPending,
            const TSvcWaitLimits& aLimits, std::chrono::milliseconds aLimit, TSvcFailure& aFailure) {
  using TKind = TSvcFailure::TKind;
  const std::string unit = UnitName(aService);
  TSystemBus bus;
  if (!bus.Open()) return SvcFail(aFailure, TKind::Failed, unit + ": " + bus.LastError());
  const std::string path = UnitPath(unit);
  const TUnitState first = bus.Unit(path);
  if (first.Code() == kSvcNoStatus) return SvcFail(aFailure, TKind::NotInstalled, unit + " is not installed: " + first.Why);
  if (first.Code() == aTarget && first.Settled()) return true;
  std::string job;
  if (!bus.UnitJob(aMethod, unit, job))
    return SvcFail(aFailure, bus.LastDenied() ? TKind::NotAllowed : TKind::Failed, bus.LastError());
  const auto deadline = aLimits.Now() + aLimit;
  for (;;) {
    const TUnitState now = bus.Unit(path);
    const std::uint32_t code = now.Code();
    if (code == aTarget && now.Settled()) return true;
    if (code == kSvcNoStatus || (code != aPending && now.Settled() && !bus.JobPending(job))) {
      const std::string detail = now.Detail();
      return SvcFail(aFailure, TKind::Failed,
                     unit + " ended " + SvcStateText(code) + " after " + aMethod + (detail.empty() ? "" : ": " + detail));
    }
    if (aLimits.Now() >= deadline) {
      const std::string detail = now.Detail();
      return SvcFail(aFailure, TKind::Failed,
                     unit + " did not reach " + SvcStateText(aTarget) + " within " + std::to_string(aLimit.count()) +
                         " ms" + (detail.empty() ? "" : ": " + detail));
    }
    std::this_thread::sleep_for(aLimits.Poll);
  }
}

}  // namespace

std::uint32_t SystemdStateCode(std::string_view aLoadState, std::string_view aActiveState,
                               std::string_view aSubState) {
  if (aLoadState != "loaded" && aLoadState != "masked") return kSvcNoStatus;
  if (aActiveState == "active" || aActiveState == "reloading" || aActiveState == "refreshing")
    return kSvcRunning;
  if (aActiveState == "activating") return aSubState == "auto-restart" ? kSvcStopped : kSvcStartPending;
  if (aActiveState == "deactivating") return kSvcStopPending;
  if (aActiveState == "inactive" || aActiveState == "failed") return kSvcStopped;
  return kSvcNoStatus;
}

TSystemdServices::TSystemdServices(TSvcWaitLimits aLimits) : zLimits(aLimits) {}

std::uint32_t TSystemdServices::Status(std::string_view aService) {
  std::string ignored;
  return DescribedStatus(aService, ignored);
}

std::uint32_t TSystemdServices::DescribedStatus(std::string_view aService, std::string& aDetail) {
  TSystemBus bus;
  if (!bus.Open()) {
    aDetail = bus.LastError();
    return kSvcNoStatus;
  }
  const TUnitState unit = bus.Unit(UnitPath(UnitName(aService)));
  aDetail = unit.Detail();
  return unit.Code();
}

bool TSystemdServices::Stop(std::string_view aService, TSvcFailure& aFailure) {
  return RunJob("StopUnit", aService, kSvcStopped, kSvcStopPending, zLimits, zLimits.Stop, aFailure);
}

bool TSystemdServices::Start(std::string_view aService, TSvcFailure& aFailure) {
  return RunJob("StartUnit", aService, kSvcRunning, kSvcStartPending, zLimits, zLimits.Start, aFailure);
}
