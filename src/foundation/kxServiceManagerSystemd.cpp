// The systemd backend of service control, over sd-bus. No libsystemd error
// or pointer leaves this file; every call gets its own bus connection.
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kxServiceManager.h"
#include "kxServiceManagerImpl.h"

namespace {

using TSteady = std::chrono::steady_clock;

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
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

  // The code of a unit; 0 when it cannot be read.
  std::uint32_t UnitCode(const std::string& aUnitPath) {
    std::string load, active;
    if (!Property(aUnitPath, kUnitInterface, "LoadState", load) ||
        !Property(aUnitPath, kUnitInterface, "ActiveState", active))
      return kSvcNoStatus;
    return SystemdStateCode(load, active);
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
      zWhy = Why(r, error.z);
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
};

std::string UnitName(std::string_view aService) { return std::string(aService) + ".service"; }

std::string UnitPath(const std::string& aUnit) {
  TBusText path;
  if (sd_bus_path_encode("/org/freedesktop/systemd1/unit", aUnit.c_str(), &path.z) < 0) return "";
  return path.z;
}

// Sends the start or stop job and waits for aTarget. The wait ends with
// false when the unit leaves aPending for another state after its job has
// finished, or when aLimit has passed.
bool RunJob(const char* aMethod, std::string_view aService, std::uint32_t aTarget, std::uint32_t aPending,
            std::chrono::milliseconds aLimit, std::chrono::milliseconds aPoll) {
  const std::string unit = UnitName(aService);
  TSystemBus bus;
  if (!bus.Open()) {
    SvcLog(unit + ": " + bus.LastError());
    return false;
  }
  const std::string path = UnitPath(unit);
  const std::uint32_t first = bus.UnitCode(path);
  if (first == kSvcNoStatus) {
    SvcLog(unit + " is not installed: " + bus.LastError());
    return false;
  }
  if (first == aTarget) return true;
  std::string job;
  if (!bus.UnitJob(aMethod, unit, job)) {
    SvcLog(std::string(aMethod) + " " + unit + " refused: " + bus.LastError());
    return false;
  }
  const auto deadline = TSteady::now() + aLimit;
  for (;;) {
    const std::uint32_t code = bus.UnitCode(path);
    if (code == aTarget) return true;
    if (code == kSvcNoStatus || (code != aPending && !bus.JobPending(job))) {
      SvcLog(unit + " ended " + SvcStateText(code) + " after " + aMethod);
      return false;
    }
    if (TSteady::now() >= deadline) {
      SvcLog(unit + " did not reach " + SvcStateText(aTarget) + " within " +
             std::to_string(aLimit.count()) + " ms");
      return false;
    }
    std::this_thread::sleep_for(aPoll);
  }
}

}  // namespace

std::uint32_t SystemdStateCode(std::string_view aLoadState, std::string_view aActiveState) {
  if (aLoadState != "loaded" && aLoadState != "masked") return kSvcNoStatus;
  if (aActiveState == "active" || aActiveState == "reloading" || aActiveState == "refreshing")
    return kSvcRunning;
  if (aActiveState == "activating") return kSvcStartPending;
  if (aActiveState == "deactivating") return kSvcStopPending;
  if (aActiveState == "inactive" || aActiveState == "failed") return kSvcStopped;
  return kSvcNoStatus;
}

TSystemdServices::TSystemdServices(TSvcWaitLimits aLimits) : zLimits(aLimits) {}

std::uint32_t TSystemdServices::Status(std::string_view aService) {
  TSystemBus bus;
  if (!bus.Open()) return kSvcNoStatus;
  return bus.UnitCode(UnitPath(UnitName(aService)));
}

bool TSystemdServices::Stop(std::string_view aService) {
  return RunJob("StopUnit", aService, kSvcStopped, kSvcStopPending, zLimits.Stop, zLimits.Poll);
}

bool TSystemdServices::Start(std::string_view aService) {
  return RunJob("StartUnit", aService, kSvcRunning, kSvcStartPending, zLimits.Start, zLimits.Poll);
}
