// TServiceProcess: the real QX8_WWW program as a child process of a test,
// with its own QX_DATA_DIR (and no address echo), its standard output and
// error in files beside the data, and death with its parent
// (PR_SET_PDEATHSIG), so a failed test never leaves a service behind.
// Not copyable; one thread uses it.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TServiceProcess {
 public:
  TServiceProcess(const std::filesystem::path& aDataDir, std::vector<std::string> aArgs = {},
                  std::map<std::string, std::string> aEnv = {}, std::string aBinary = QX8_WWW_PATH)
      : zDataDir(aDataDir) {
    std::vector<std::string> args = {aBinary};
    args.insert(args.end(), aArgs.begin(), aArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (aDataDir / "stdout.txt").string();
    const std::string err = (aDataDir / "stderr.txt").string();
    std::filesystem::create_directories(aDataDir);
    const pid_t parent = getpid();
    zPid = fork();
    if (zPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      setenv("QX_DATA_DIR", aDataDir.c_str(), 1);
      unsetenv("QX_EXTERNAL_IP_URL");
      unsetenv("QX_SYSTEMD_DIR");
      for (const auto& [name, value] : aEnv) setenv(name.c_str(), value.c_str(), 1);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(125);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (zPid < 0) throw std::runtime_error("cannot start QX8_WWW");
  }
  ~TServiceProcess() {
    if (zPid > 0) {
      kill(zPid, SIGKILL);
      waitpid(zPid, nullptr, 0);
    }
  }
  TServiceProcess(const TServiceProcess&) = delete;
  TServiceProcess& operator=(const TServiceProcess&) = delete;

  pid_t Pid() const { return zPid; }
  void Signal(int aSignal) {
    if (zPid > 0) kill(zPid, aSignal);
  }

  // The exit code (or 128 + the signal) once the process ended within
  // aTimeout; nothing when it still runs.
  std::optional<int> WaitExit(std::chrono::milliseconds aTimeout) {
    if (zExit) return zExit;
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    do {
      int status = 0;
      if (waitpid(zPid, &status, WNOHANG) == zPid) {
        zPid = -1;
        zExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return zExit;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

  std::filesystem::path Base() const { return zDataDir / "Quirolex" / "v8"; }
  std::filesystem::path Settings() const { return Base() / "Quirolex.ini"; }
  std::filesystem::path LogFile() const { return Base() / "Log" / "QX8_WWW.log"; }
  std::filesystem::path StateFile() const { return Base() / "run" / "QX8_WWW.state"; }
  std::string Log() const { return Read(LogFile()); }
  std::string Stdout() const { return Read(zDataDir / "stdout.txt"); }
  std::string Stderr() const { return Read(zDataDir / "stderr.txt"); }

  // Waits until the state file says aState (false on timeout or exit).
  bool WaitForState(const std::string& aState, std::chrono::milliseconds aTimeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Read(StateFile()).find("state=" + aState + "\n") != std::string::npos) return true;
      if (WaitExit(std::chrono::milliseconds(0))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits until aPath holds aText.
  static bool WaitForText(const std::filesystem::path& aPath, const std::string& aText,
                          std::chrono::milliseconds aTimeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Read(aPath).find(aText) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static std::string Read(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path zDataDir;
  pid_t zPid = -1;
  std::optional<int> zExit;
};
