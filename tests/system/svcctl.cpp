// Service control from the command line, as the settings window does it,
// for the test under a real systemd: the routines of kxServiceManager over
// its systemd (sd-bus) backend.
//   svcctl status|stop|start|restart SERVICE
// restart is the window's: stop, then start. Prints "<verb>: ok" or
// "<verb>: failed" with the time taken and, on failure, the reason the
// routines logged; then "status: <state text>". Exit 0 when the call
// succeeded, 1 when it failed, 2 for a wrong command line.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "kxLog.h"
#include "kxProcess.h"
#include "kxServiceManager.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  std::setlocale(LC_ALL, "");
  const std::string_view verb = argc == 3 ? argv[1] : "";
  if (verb != "status" && verb != "stop" && verb != "start" && verb != "restart") {
    std::cerr << "usage: svcctl status|stop|start|restart SERVICE\n";
    return 2;
  }
  const std::string service = argv[2];
  TFoundationObjects processObjects;
  std::string reasons;
  gLogger->SetLogTime(false);
  gLogger->SetOnLogEvent([&](TLogger&, const std::string& aLine) { reasons += "  " + aLine + "\n"; });
  gLogger->SetActive(true);
  SetServiceBackend(std::make_shared<TSystemdServices>(TSvcWaitLimits{.Stop = 15s, .Start = 60s}));

  bool ok = true;
  if (verb != "status") {
    const auto start = std::chrono::steady_clock::now();
    if (verb == "stop") ok = SvcStop("", service);
    if (verb == "start") ok = SvcStart("", service);
    if (verb == "restart") ok = SvcStop("", service) && SvcStart("", service);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.*s: %s (%.2f s)\n%s", static_cast<int>(verb.size()), verb.data(), ok ? "ok" : "failed",
                took.count(), reasons.c_str());
  }
  std::string status;
  SvcGetStatus("", service, status);
  std::printf("status: %s\n", status.c_str());
  SetServiceBackend(nullptr);
  return ok ? 0 : 1;
}
