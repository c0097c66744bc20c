// A raw HTTP/1.1 client for the service tests: one TCP connection to
// 127.0.0.1, requests written as given, replies read by Content-Length (or
// to the end for "Connection: close"). Raw sockets, so a test controls
// keep-alive, timing, methods and bytes exactly. Not copyable.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

// A port that was free a moment ago, for a server that takes its port from
// its settings. It lies below the system's range of ephemeral ports, so no
// client connection or port-0 server of a test running beside this one can
// take it before the server binds it; the range is drawn at random.
inline std::uint16_t FreeLoopbackPort() {
  int ephemeral = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral;
  constexpr int kFirst = 10000;
  thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  for (int attempt = 0; attempt < 100 && ephemeral - 1 > kFirst; ++attempt) {
    const int port = std::uniform_int_distribution<int>(kFirst, ephemeral - 1)(random);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    if (free) return static_cast<std::uint16_t>(port);
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  close(fd);
  return ntohs(address.sin_port);
}

struct THttpReply {
  int Status = 0;                              // 0: no reply (connection closed or timed out)
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  std::string Header(const std::string& aName) const {
    const auto it = Headers.find(aName);
    return it == Headers.end() ? "" : it->second;
  }
};

class THttpClient {
 public:
  // aFrom: the loopback address to connect from ("127.0.0.2"), so a test
  // can be another reader; empty: the system's choice.
  explicit THttpClient(std::uint16_t aPort, const char* aFrom = nullptr) {
    zFd = socket(AF_INET, SOCK_STREAM, 0);
    if (aFrom && zFd >= 0) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, aFrom, &source.sin_addr);
      if (bind(zFd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        close(zFd);
        throw std::runtime_error(std::string("cannot connect from ") + aFrom);
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (zFd < 0 || connect(zFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (zFd >= 0) close(zFd);  // no destructor runs for a constructor that throws
      throw std::runtime_error("cannot connect to port " + std::to_string(aPort));
    }
    const int one = 1;
    setsockopt(zFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~THttpClient() {
    if (zFd >= 0) close(zFd);
  }
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Sends aRequest's bytes as they are.
  void SendRaw(const std::string& aRequest) {
    std::size_t sent = 0;
    while (sent < aRequest.size()) {
      const ssize_t n = send(zFd, aRequest.data() + sent, aRequest.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  void Send(const std::string& aTarget, const std::string& aMethod = "GET",
            bool aKeepAlive = true) {
    SendRaw(aMethod + " " + aTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
            (aKeepAlive ? "" : "Connection: close\r\n") + "\r\n");
  }
  // Reads one reply; for a HEAD request pass aHead so no body is awaited.
  THttpReply Read(bool aHead = false,
                  std::chrono::milliseconds aTimeout = std::chrono::seconds(10)) {
    THttpReply reply;
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    std::size_t end;
    while ((end = zBuffer.find("\r\n\r\n")) == std::string::npos)
      if (!xFill(deadline)) return reply;
    const std::string head = zBuffer.substr(0, end);
    zBuffer.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    reply.Status = std::stoi(status.substr(status.find(' ') + 1, 3));
    while (lineEnd != std::string::npos) {
      const std::size_t next = head.find("\r\n", lineEnd + 2);
      const std::string line = head.substr(
          lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t from = colon + 1;
        while (from < line.size() && line[from] == ' ') ++from;
        reply.Headers[name] = line.substr(from);
      }
      lineEnd = next;
    }
    if (aHead) return reply;
    const std::string length = reply.Header("content-length");
    if (!length.empty()) {
      const std::size_t want = std::stoul(length);
      while (zBuffer.size() < want)
        if (!xFill(deadline)) break;
      reply.Body = zBuffer.substr(0, want);
      zBuffer.erase(0, reply.Body.size());
    } else {
      while (xFill(deadline)) {
      }
      reply.Body.swap(zBuffer);
    }
    return reply;
  }
  THttpReply Get(const std::string& aTarget, bool aKeepAlive = true) {
    Send(aTarget, "GET", aKeepAlive);
    return Read();
  }
  // True when the server closed the connection within aTimeout.
  // True while nothing of an answer has arrived.
  bool Pending() {
    pollfd p{zFd, POLLIN, 0};
    return zBuffer.empty() && poll(&p, 1, 0) == 0;
  }
  bool ClosedByPeer(std::chrono::milliseconds aTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (xFill(deadline)) {
    }
    return zClosed;
  }

 private:
  // Reads more bytes; false on close, error or deadline.
  bool xFill(std::chrono::steady_clock::time_point aDeadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        aDeadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{zFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[16384];
    const ssize_t n = recv(zFd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      zClosed = true;
      return false;
    }
    zBuffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int zFd = -1;
  std::string zBuffer;
  bool zClosed = false;
};
