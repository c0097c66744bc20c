// Service control: four free routines that ask the machine's service manager
// about one service by name, and stop and start it. The settings window polls
// SvcGetStatus twice a second and restarts the web service with SvcStop and
// SvcStart after saving.
//
// Two backends stand behind the routines, chosen at every call unless a test
// has fixed one:
//   - systemd over sd-bus, when systemd runs the machine (/run/systemd/system
//     exists): service "X" is the unit "X.service";
//   - the pid-file backend elsewhere: the service program keeps its state in
//     its run folder (<FolderBase>/run), see TPidFileServices below.
//
// Codes are those of the service-state table: 0 no status ("Not
// Installed"), 1 stopped, 2 starting, 3 stopping, 4 running, 5 resuming,
// 6 pausing, 7 paused.
//
// No routine throws or shows anything: every failure ends in code 0 or
// false, and the reason goes to gLogger and, where the caller asks for it,
// back to the caller (TSvcFailure), who words the message. Every wait is bounded: it ends with
// false after an overall limit, or as soon as the service leaves the pending
// state for a state other than the one asked for. A caller without the right
// to control the service gets false at once.
//
// Thread-safety: the routines may run on any thread; they block it for the
// whole wait. Only the backend override is shared, under its own mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum : std::uint32_t {
  kSvcNoStatus = 0,
  kSvcStopped = 1,
  kSvcStartPending = 2,
  kSvcStopPending = 3,
  kSvcRunning = 4,
  kSvcContinuePending = 5,
  kSvcPausePending = 6,
  kSvcPaused = 7,
};

// "Stopped", "Starting", "Stopping", "Running", "Resuming", "Pausing",
// "Paused"; "Not Installed" for 0 and any other code.
std::string SvcStateText(std::uint32_t aCode);

// aMachine: empty (or this machine's host name) for the local machine; no
// other machine can be reached. aStatus receives SvcStateText of the result,
// followed by " - " and the backend's word on it when it has one (systemd:
// the service's own status line, why it has no status, or that systemd is
// about to start it again).
std::uint32_t SvcGetStatus(std::string_view aMachine, std::string_view aService, std::string& aStatus);
// Why a stop or a start did not end as asked: the kind, for the caller to
// word (the window says what to do about each), and the service manager's
// own words.
struct TSvcFailure {
  enum class TKind {
    None,          // it ended as asked
    NotInstalled,  // no such service on this machine
    NotAllowed,    // this user may not control it
    Failed,        // it was asked, and did not get there (or could not be asked)
  };
  TKind Kind = TKind::None;
  std::string Why;  // empty for None
};

// SvcGetStatus gives 4.
bool SvcIsRunning(std::string_view aMachine, std::string_view aService);
// True when the service ended stopped (at once when it already was).
// aFailure receives why not.
bool SvcStop(std::string_view aMachine, std::string_view aService);
bool SvcStop(std::string_view aMachine, std::string_view aService, TSvcFailure& aFailure);
// Stops a running service first, then starts it; true when it ended running
// (false when the running service would not stop). aFailure receives why
// not.
bool SvcStart(std::string_view aMachine, std::string_view aService);
bool SvcStart(std::string_view aMachine, std::string_view aService, TSvcFailure& aFailure);

// How long the waits of SvcStop and SvcStart may take, and how often the
// state is read meanwhile. Starting allows for the main server search that
// the web service runs before it reports running.
struct TSvcWaitLimits {
  std::chrono::milliseconds Stop{30000};
  std::chrono::milliseconds Start{120000};
  std::chrono::milliseconds Poll{50};
  // The clock the limits are measured on (tests give one they move).
  std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;
};

// One way of reaching the service manager. Implementations never throw.
class TServiceBackend {
 public:
  virtual ~TServiceBackend() = default;
  virtual std::uint32_t Status(std::string_view aService) = 0;
  // Status, and in aDetail what the service manager says beyond the code
  // (empty when nothing).
  virtual std::uint32_t DescribedStatus(std::string_view aService, std::string& aDetail) {
    aDetail.clear();
    return Status(aService);
  }
  // Both give false with aFailure set (and logged) when the service did
  // not end as asked; aFailure is untouched on success.
  virtual bool Stop(std::string_view aService, TSvcFailure& aFailure) = 0;
  // Starts a stopped service; SvcStart has stopped a running one before.
  virtual bool Start(std::string_view aService, TSvcFailure& aFailure) = 0;
};

// The pid-file backend. A service named "<program>service" is kept by the
// program <program> (QX8_WWWservice by QX8_WWW), which records itself in
// aRunFolder:
//   <program>.installed  "exe=<absolute path>": written when installed;
//                        absent means not installed;
//   <program>.state      "pid=<pid>" and "state=starting|running|stopping",
//                        replaced atomically by the running program and
//                        removed when it exits; absent means stopped.
// A state file whose process is gone, or is not the installed program (its
// pid was reused after a crash), also means stopped, so no other process is
// ever signalled. Stop sends SIGTERM and waits for the state file to go;
// Start spawns the installed program detached (new session, standard streams
// on /dev/null, this process's environment) and waits for "running".
class TPidFileServices final : public TServiceBackend {
 public:
  explicit TPidFileServices(std::filesystem::path aRunFolder, TSvcWaitLimits aLimits = {});
  std::uint32_t Status(std::string_view aService) override;
  bool Stop(std::string_view aService, TSvcFailure& aFailure) override;
  bool Start(std::string_view aService, TSvcFailure& aFailure) override;

  // The two files of aService in the run folder.
  std::filesystem::path StateFile(std::string_view aService) const;
  std::filesystem::path InstalledFile(std::string_view aService) const;

 private:
  struct TState {
    std::uint32_t Code = kSvcNoStatus;
    long Pid = 0;  // the service's process while Code is 2, 3 or 4
  };
  TState xRead(std::string_view aService) const;

  std::filesystem::path zRunFolder;
  TSvcWaitLimits zLimits;
};

// The systemd backend: unit "<service>.service" on the system bus. Requests
// never ask for interactive authorisation, so a refusal comes back at once
// (a caller who is neither root nor allowed by a polkit rule), and the log
// says who was refused what. While systemd waits to start a unit again after
// it ended (Restart=), no process runs: that reads as stopped, yet a stop
// still cancels the pending restart.
class TSystemdServices final : public TServiceBackend {
 public:
  explicit TSystemdServices(TSvcWaitLimits aLimits = {});
  std::uint32_t Status(std::string_view aService) override;
  // The detail: the unit's status text (sd_notify STATUS=), why it failed,
  // that a restart is pending, or why it has no status (no unit file, no
  // system bus).
  std::uint32_t DescribedStatus(std::string_view aService, std::string& aDetail) override;
  bool Stop(std::string_view aService, TSvcFailure& aFailure) override;
  bool Start(std::string_view aService, TSvcFailure& aFailure) override;

 private:
  TSvcWaitLimits zLimits;
};

// The code of a unit from its LoadState, ActiveState and SubState
// properties: a unit that systemd could not load (no unit file, a broken
// one) has no status; otherwise active and reloading are running,
// activating starting (but stopped in the restart delay, sub-state
// "auto-restart", when no process runs), deactivating stopping, inactive
// and failed stopped.
std::uint32_t SystemdStateCode(std::string_view aLoadState, std::string_view aActiveState,
                               std::string_view aSubState = "");

// The backend chosen for this machine: systemd when it runs the machine,
// else the pid-file backend in gAppInfo's <FolderBase>/run.
std::unique_ptr<TServiceBackend> MakeServiceBackend();

// Makes the routines use aBackend until it is reset with nullptr (tests).
void SetServiceBackend(std::shared_ptr<TServiceBackend> aBackend);
