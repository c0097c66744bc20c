// A real qxsim process for the client's tests (see TSimProcess), with its
// control endpoints: set faults, read the request targets it received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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
#include "support/qxsimProcess.h"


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
      : zProcess(QXSIM_PATH, std::move(aExtra), std::move(aBind), aPort) {}

  std::uint16_t Port() const { return zProcess.Port(); }
  const std::string& Address() const { return zProcess.Address(); }
  std::string Base() const { return zProcess.Base(); }

  std::string Control(const std::string& aPathAndQuery) const {
    return QXhttpGet(Base() + aPathAndQuery, TQXlimits{});
  }
  void Fault(const std::string& aMode, const std::string& aCommand = "") const {
    Control("/_sim/fault?mode=" + aMode + (aCommand.empty() ? "" : "&command=" + aCommand));
  }
  void Clear() const { Control("/_sim/clear"); }
  // Answers aCommand (every command when empty) with exactly aBody, status
  // 200, until Clear.
  void Serve(std::string_view aBody, const std::string& aCommand = "") const {
    const std::filesystem::path file =
        std::filesystem::path(gTestDataDir) / ("reply-" + std::to_string(Port()) + ".bin");
    WriteTestFile(file, aBody);
    Control("/_sim/fault?mode=file&command=" + aCommand + "&path=" + QXencodeValue(file.string()));
  }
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
  TSimProcess zProcess;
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
