// QX8_WWW: the Quirolex web catalogue service. Without a switch it runs in
// the foreground as the service (systemd Type=notify): it finds the main
// library server, listens, and stops on SIGTERM or SIGINT; its status line
// (sd_notify STATUS=) says what it is doing or waiting for. --install and
// --uninstall write and remove its systemd unit.
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "QXwwwSVCinstall.h"
#include "QXwwwSVCprocessMemory.h"
#include "pages/QXwwwSVCpageRequest.h"
#include "QXwwwSVCservice.h"
#include "QXwwwSVCstateFile.h"
#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxMessages.h"
#include "kxServiceState.h"
#include "kxVersionInfo.h"
#include "qxProcess.h"

namespace {

namespace fs = std::filesystem;

[[gnu::used]] constinit const auto kVersionMarker =
    MakeVersionMarker("ServerAddIn", "QX8_WWW", "Quirolex WWW Search service");

constexpr std::string_view kUsage =
    "usage: QX8_WWW [--install | --uninstall | --help]\n"
    "  (no switch)  run the service in the foreground until SIGTERM or SIGINT\n"
    "  --install    create the data folders, write the systemd unit QX8_WWWservice.service\n"
    "               and record this executable for the manager\n"
    "  --uninstall  stop and disable the unit, then remove what --install wrote (the data stays)\n"
    "environment: QX_DATA_DIR (data folder, default /var/lib),\n"
    "             QX_SYSTEMD_DIR (unit folder, default /etc/systemd/system),\n"
    "             QX_EXTERNAL_IP_URL (address echo, default none)\n";

// How long a start that a stop signal interrupted may take to wind down.
constexpr std::chrono::milliseconds kStopDuringStart{1500};

enum class TMode { Run, Install, Uninstall, Help, Bad };

TMode ParseMode(int argc, char** argv) {
  if (argc == 1) return TMode::Run;
  if (argc > 2) return TMode::Bad;
  const std::string_view option = argv[1];
  if (option == "--install") return TMode::Install;
  if (option == "--uninstall") return TMode::Uninstall;
  if (option == "--help" || option == "-h") return TMode::Help;
  return TMode::Bad;
}

// "host:port" of the main library server the service uses or looks for.
std::string MainServer(const TQX8_WWWservice& aService) {
  return aService.QXhost() + ":" + std::to_string(aService.QXport());
}

// Runs the service until a stop signal; the process's exit code.
int RunService(TQX8_WWWservice& aService, const sigset_t& aStopSignals) {
  TServiceStateFile state;
  state.Write(kServiceStarting);
  // The search may take minutes while no main server answers (a fresh
  // machine has none configured yet): say so where staff look, systemd's
  // status and the log.
  const std::string looking = "Looking for the main library server at " + MainServer(aService);
  sd_notifyf(0, "STATUS=%s", looking.c_str());
  gLogger->Log(looking);

  // The start runs on its own thread so that a stop signal can interrupt
  // the search for the main server.
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;  // guarded by doneLock
  bool started = false;
  std::exception_ptr failure;
  std::jthread starter([&](std::stop_token aStop) {
    bool ok = false;
    std::exception_ptr error;
    try {
      ok = aService.ServiceStart(aStop);
    } catch (...) {
      error = std::current_exception();
    }
    std::scoped_lock lock(doneLock);
    started = ok;
    failure = error;
    done = true;
    doneSignal.notify_all();
  });

  int signal = 0;
  for (;;) {
    {
      std::scoped_lock lock(doneLock);
      if (done) break;
    }
    const timespec pause{0, 100'000'000};
    const int caught = sigtimedwait(&aStopSignals, nullptr, &pause);
    if (caught > 0) {
      signal = caught;
      break;
    }
  }

  if (signal != 0) {
    state.Write(kServiceStopping);
    gLogger->Log("Stop requested while starting");
    starter.request_stop();
    std::unique_lock lock(doneLock);
    if (!doneSignal.wait_for(lock, kStopDuringStart, [&] { return done; })) {
      // The search does not give way in time; a stop must not wait for it.
      state.Remove();
      gLogger->Log("Start abandoned");
      _exit(1);
    }
    lock.unlock();
    starter.join();
    aService.ServiceStop();
    return 0;  // a stop asked for is a clean end, whenever it comes
  }

  starter.join();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      gLogger->Log(std::string("HTTP failed to start : ") + e.what());
      std::cerr << "QX8_WWW: " << e.what() << "\n";
      sd_notifyf(0, "STATUS=Not started: %s", e.what());
    }
    return 1;
  }
  if (!started) {
    // systemd (Restart=) starts the search again after a short delay.
    const std::string missing = "Main library server not found at " + MainServer(aService) +
                                "; set its address in the settings (QX8_WWWmgr)";
    sd_notifyf(0, "STATUS=%s", missing.c_str());
    std::cerr << "QX8_WWW: QX server NOT found : ABORTING\n";
    return 1;
  }

  state.Write(kServiceRunning);
  sd_notifyf(0, "READY=1\nSTATUS=Listening on port %u, main library server %s",
             static_cast<unsigned>(aService.ListenerPort()), MainServer(aService).c_str());
  sigwait(&aStopSignals, &signal);
  state.Write(kServiceStopping);
  sd_notify(0, "STOPPING=1\nSTATUS=Stopping");
  aService.ServiceStop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  SetRunningVersion(kVersionMarker.Text());
  KeepPageMemory();
  const TMode mode = ParseMode(argc, argv);
  if (mode == TMode::Help) {
    std::cout << kUsage;
    return 0;
  }
  if (mode == TMode::Bad) {
    std::cerr << kUsage;
    return 2;
  }

  // Blocked before any thread starts (the clock starts one), so every thread
  // inherits the mask and only main's sigwait sees a stop request.
  // A stop signal ignored by whoever started us (a shell's background job)
  // would never reach sigwait.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The pages' texts in every language installed beside the program
  // (<bin>/../share/locale: /usr/share/locale for the package, the build's
  // own share/locale). Made before any thread starts: it sets the
  // environment while it prepares the languages.
  std::error_code exeError;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", exeError);
  const TMessageCatalogue messages(
      "quirolex-www", (exe.parent_path() / ".." / "share" / "locale").lexically_normal());

  TProductObjects processObjects;
  const bool installing = mode == TMode::Install || mode == TMode::Uninstall;
  // Installing runs beside a service that may be running: its log goes on.
  gLogger->SetKeepFile(installing);
  std::optional<TDataTreeHandOver> handOver;
  if (installing) handOver.emplace(gAppInfo->FolderBase());
  TQX8_WWWservice service(*gClock);
  service.SetMessages(&messages);

  int exitCode = 0;
  try {
    // A service half set up (no log, no minute refresh) must not run: the
    // failure ends the process, and systemd and the settings window show it.
    service.ServiceCreate();
    std::string languages;
    for (const std::string& language : messages.Languages()) languages += " " + language;
    gLogger->Log("Page languages :" + languages);
    for (const std::string& complaint : messages.Complaints()) gLogger->Log(complaint);
    if (mode == TMode::Run) {
      // The unit grants the right to bind a port below 1024; it is kept
      // only when a configured port needs it. Threads started from here
      // on (the listener's) inherit what is left.
      if (const std::string why = service.LimitCapabilities(); !why.empty())
        gLogger->Log("Capabilities : " + why);
    }
    switch (mode) {
      case TMode::Install:
        InstallService(service, std::cout);
        break;
      case TMode::Uninstall:
        UninstallService(std::cout);
        break;
      default:
        exitCode = RunService(service, stopSignals);
        break;
    }
  } catch (const std::exception& e) {
    std::cerr << "QX8_WWW: " << e.what() << "\n";
    if (mode == TMode::Run) sd_notifyf(0, "STATUS=Not started: %s", e.what());
    exitCode = 1;
  }
  service.ServiceShutdown();
  service.ServiceDestroy();
  if (handOver) handOver->Finish(std::cout);
  return exitCode;
}
