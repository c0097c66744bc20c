// Raw loopback sockets for the hostile-client tests: a connection from a
// chosen source address in 127.0.0.0/8 (so many clients can be told apart by
// the listener's per-address limit), bytes sent exactly as given, and the
// first reply's status read back. Also the resident memory of a process.
// Not copyable; one thread sends and one thread reads at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

class TRawSocket {
 public:
  // Connects to 127.0.0.1:aPort from aSource (port chosen by the system).
  TRawSocket(std::uint16_t aPort, const std::string& aSource = "127.0.0.1") {
    zFd = socket(AF_INET, SOCK_STREAM, 0);
    if (zFd < 0) throw std::runtime_error("no socket");
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, aSource.c_str(), &from.sin_addr) != 1 ||
        bind(zFd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(zFd);
      throw std::runtime_error("cannot bind " + aSource);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(aPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(zFd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(zFd);
      throw std::runtime_error("cannot connect from " + aSource);
    }
    const int one = 1;
    setsockopt(zFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~TRawSocket() {
    if (zFd >= 0) close(zFd);
  }
  TRawSocket(const TRawSocket&) = delete;
  TRawSocket& operator=(const TRawSocket&) = delete;

  // Sends every byte unless the peer closed; false when it did.
  bool Send(const std::string& aBytes) {
    std::size_t sent = 0;
    while (sent < aBytes.size()) {
      const ssize_t n = send(zFd, aBytes.data() + sent, aBytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads until aReplies whole replies came (by Content-Length), the peer
  // closes or aTimeout passes; returns what came.
  std::string ReadReplies(int aReplies, std::chrono::milliseconds aTimeout) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return data;
      pollfd p{zFd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return data;
      char chunk[16384];
      const ssize_t n = recv(zFd, chunk, sizeof chunk, 0);
      if (n <= 0) return data;
      data.append(chunk, static_cast<std::size_t>(n));
      if (WholeReplies(data) >= aReplies) return data;
    }
  }

  // True while the peer has neither sent anything nor closed (looked at
  // now, without waiting).
  bool OpenAndSilent() const {
    pollfd p{zFd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  // How many whole replies aData starts with; a reply without
  // Content-Length counts as whole at the end of its header.
  static int WholeReplies(const std::string& aData) {
    int count = 0;
    std::size_t at = 0;
    for (;;) {
      const std::size_t end = aData.find("\r\n\r\n", at);
      if (end == std::string::npos) return count;
      std::size_t body = 0;
      const std::size_t length = aData.find("\r\nContent-Length: ", at);
      if (length != std::string::npos && length < end) body = std::stoul(aData.substr(length + 18, 20));
      if (aData.size() < end + 4 + body) return count;
      ++count;
      at = end + 4 + body;
    }
  }

 private:
  int zFd = -1;
};

// The status of the first reply in aReply ("HTTP/1.x NNN ..."), 0 when none.
inline int FirstStatus(const std::string& aReply) {
  if (!aReply.starts_with("HTTP/1.") || aReply.size() < 12 || aReply[8] != ' ') return 0;
  int status = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (aReply[i] < '0' || aReply[i] > '9') return 0;
    status = status * 10 + (aReply[i] - '0');
  }
  return status;
}

// A line "VmRSS:  1234 kB" of /proc/<pid>/status, in kB (-1 when absent).
inline long ProcessMemoryKB(pid_t aPid, const std::string& aField = "VmRSS") {
  std::ifstream status("/proc/" + std::to_string(aPid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(aField + ":")) return std::stol(line.substr(aField.size() + 1));
  return -1;
}

// Answers counted by status, printed as "200: 12, 404: 3".
using TStatusCounts = std::map<int, int>;
inline std::string Counts(const TStatusCounts& aCounts) {
  std::string text;
  for (const auto& [status, count] : aCounts)
    text += (text.empty() ? "" : ", ") + std::to_string(status) + ": " + std::to_string(count);
  return text;
}
