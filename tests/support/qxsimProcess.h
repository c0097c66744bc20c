// TSimProcess: the main library server simulator as a child process, for
// tests and benchmarks. It is started on the given loopback address with
// --port 0, its first line ("listening on ADDRESS:PORT") gives the port, and
// it dies with its parent (PR_SET_PDEATHSIG), so a crashed or killed test
// never leaves a simulator behind holding ctest's output open. Not
// copyable; one thread uses it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TSimProcess {
 public:
  // aArgs: further qxsim options (--synthetic, --marcxml, --hostlist ...).
  TSimProcess(const std::string& aBinary, std::vector<std::string> aArgs,
              std::string aBind = "127.0.0.1", std::uint16_t aPort = 0)
      : zBind(std::move(aBind)) {
    std::vector<std::string> args = {aBinary, "--bind", zBind, "--port", std::to_string(aPort)};
    args.insert(args.end(), aArgs.begin(), aArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    zPid = fork();
    if (zPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    zOut = fds[0];
    if (zPid < 0) {
      close(zOut);
      throw std::runtime_error("cannot start qxsim");
    }
    const std::string first = xReadLine();
    const std::string prefix = "listening on " + zBind + ":";
    if (!first.starts_with(prefix)) {
      Stop();
      throw std::runtime_error("qxsim did not start: '" + first + "'");
    }
    zPort = static_cast<std::uint16_t>(std::stoi(first.substr(prefix.size())));
    zSummary = xReadLine();
  }

  ~TSimProcess() {
    Stop();
    if (zOut >= 0) close(zOut);
  }
  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // Stops the simulator with SIGTERM and reaps it; returns its wait status
  // (the same status again on later calls).
  int Stop() {
    if (zPid > 0) {
      kill(zPid, SIGTERM);
      waitpid(zPid, &zStatus, 0);
      zPid = -1;
    }
    return zStatus;
  }

  std::uint16_t Port() const { return zPort; }
  const std::string& Address() const { return zBind; }
  std::string Base() const { return "http://" + zBind + ":" + std::to_string(zPort); }
  // The line after "listening on", e.g. "catalogue: 43 titles, 99 copies".
  const std::string& Summary() const { return zSummary; }

 private:
  // One line of the child's standard output, waiting at most 60 s.
  std::string xReadLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{zOut, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(zOut, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  std::string zBind;
  pid_t zPid = -1;
  int zOut = -1;
  int zStatus = 0;
  std::uint16_t zPort = 0;
  std::string zSummary;
};
