// A real qxsim process for the client's tests: started on a loopback address
// (port 0 unless given), its port read from its first output line, stopped
// and reaped when the object goes. Its control endpoints set faults and
// return the request targets it received.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kxFiles.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxComms.h"

extern char** environ;

// Every client test binary keeps its settings file and images in a private
// folder: QX_DATA_DIR is set before main() creates the process-wide objects,
// and the folder goes when the process ends.
inline const std::string gTestDataDir = [] {
  char pattern[] = "/tmp/qxcomms-data-XXXXXX";
  const char* dir = mkdtemp(pattern);
  const std::string folder = dir ? dir : "";
  if (!folder.empty()) {
    setenv("QX_DATA_DIR", folder.c_str(), 1);
    static std::string removeAtExit;
    removeAtExit = folder;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
  }
  return folder;
}();

// Writes a file (and its folders) for the simulator's file areas.
inline void WriteTestFile(const std::filesystem::path& aPath, std::string_view aData) {
  std::filesystem::create_directories(aPath.parent_path());
  std::ofstream(aPath, std::ios::binary) << aData;
}

class TTestSim {
 public:
  // aExtra: further qxsim options (--hostlist, --files, --synthetic ...).
  explicit TTestSim(std::vector<std::string> aExtra = {}, std::string aBind = "127.0.0.1",
                    std::uint16_t aPort = 0)
      : zBind(std::move(aBind)) {
    static int serial = 0;
    zOut = std::filesystem::temp_directory_path() /
           ("qxsim-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".out");
    std::vector<std::string> args = {QXSIM_PATH, "--bind", zBind, "--port", std::to_string(aPort)};
    args.insert(args.end(), aExtra.begin(), aExtra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, zOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&zPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start qxsim");
    xWaitForPort();
  }

  ~TTestSim() {
    if (zPid > 0) {
      kill(zPid, SIGTERM);
      int status = 0;
      waitpid(zPid, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove(zOut, ec);
  }

  TTestSim(const TTestSim&) = delete;
  TTestSim& operator=(const TTestSim&) = delete;

  std::uint16_t Port() const { return zPort; }
  const std::string& Address() const { return zBind; }
  std::string Base() const { return "http://" + zBind + ":" + std::to_string(zPort); }

  std::string Control(const std::string& aPathAndQuery) const {
    return QXhttpGet(Base() + aPathAndQuery, TQXlimits{});
  }
  void Fault(const std::string& aMode, const std::string& aCommand = "") const {
    Control("/_sim/fault?mode=" + aMode + (aCommand.empty() ? "" : "&command=" + aCommand));
  }
  void Clear() const { Control("/_sim/clear"); }
  // The request targets the simulator received, oldest first.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    std::istringstream in(Control("/_sim/requests"));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }
  // The last request target received; "" when none.
  std::string LastRequest() const {
    const auto all = Requests();
    return all.empty() ? "" : all.back();
  }

 private:
  void xWaitForPort() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(zOut);
      std::string line;
      if (std::getline(in, line) && in.good()) {
        // "listening on ADDRESS:PORT"
        const std::size_t colon = line.rfind(':');
        std::int32_t port = 0;
        if (line.starts_with("listening on ") && colon != std::string::npos &&
            TryStrToInt(line.substr(colon + 1), port)) {
          zPort = static_cast<std::uint16_t>(port);
          return;
        }
      }
      int status = 0;
      if (waitpid(zPid, &status, WNOHANG) == zPid) {
        zPid = -1;
        throw std::runtime_error("qxsim ended before listening");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("qxsim did not report its port");
  }

  std::string zBind;
  std::filesystem::path zOut;
  pid_t zPid = -1;
  std::uint16_t zPort = 0;
};

// A loopback port on which nothing listens (bound once, then released).
inline std::uint16_t DeadLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Sends gLogger, with verbose tracing on, to a fresh file for one test.
class TTestLog {
 public:
  explicit TTestLog(const std::string& aName) {
    zFile = std::filesystem::path(gTestDataDir) / (aName + ".log");
    gLogger->Open(zFile.string(), true);
    gLogger->TraceON();
  }
  ~TTestLog() { gLogger->Close(); }
  TTestLog(const TTestLog&) = delete;
  TTestLog& operator=(const TTestLog&) = delete;

  std::string Text() const {
    std::string text;
    ReadFileText(zFile, text);
    return text;
  }
  // Lines that contain aPart.
  int Count(std::string_view aPart) const {
    int count = 0;
    for (const std::string& line : SplitString(Text(), "\n"))
      if (line.find(aPart) != std::string::npos) ++count;
    return count;
  }

 private:
  std::filesystem::path zFile;
};
