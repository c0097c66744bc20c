// A stand-in service program for the pid-file backend's tests: it keeps
// <QX_DATA_DIR>/Quirolex/v8/run/FAKE.state as the web service does, and
// misbehaves on request. Its behaviour is the first word of FAKE.mode there:
//   normal    starting, running after 200 ms; on SIGTERM stopping, gone
//   fail      starting, then exits 1 (the file removed), like a failed start
//   hang      stays starting; on SIGTERM exits cleanly
//   stubborn  running, and ignores SIGTERM
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kxServiceState.h"

namespace {

std::filesystem::path RunFolder() {
  const char* data = std::getenv("QX_DATA_DIR");
  return std::filesystem::path(data ? data : "/nonexistent") / "Quirolex" / "v8" / "run";
}

void WriteState(std::string_view aState) {
  WriteServiceState(RunFolder() / "FAKE.state", getpid(), aState);
}

void RemoveState() {
  std::error_code ec;
  std::filesystem::remove(RunFolder() / "FAKE.state", ec);
}

void Pause(int aMs) { std::this_thread::sleep_for(std::chrono::milliseconds(aMs)); }

}  // namespace

int main() {
  std::string mode = "normal";
  std::ifstream(RunFolder() / "FAKE.mode") >> mode;

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  if (mode == "stubborn") signal(SIGTERM, SIG_IGN);
  else sigprocmask(SIG_BLOCK, &stop, nullptr);

  WriteState(kServiceStarting);
  if (mode == "fail") {
    Pause(100);
    RemoveState();
    return 1;
  }
  if (mode == "normal") {
    Pause(200);
    WriteState(kServiceRunning);
  }
  if (mode == "stubborn") {
    WriteState(kServiceRunning);
    for (;;) pause();
  }
  int sig = 0;
  sigwait(&stop, &sig);
  if (mode == "normal") {
    WriteState(kServiceStopping);
    Pause(200);
  }
  RemoveState();
  return 0;
}
