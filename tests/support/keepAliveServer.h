// TKeepAliveServer: a loopback HTTP/1.1 peer that keeps connections open
// (keep-alive), counts the connections it accepted and logs the request
// targets it read, for the HTTP client's tests and benchmark. One thread
// serves every connection (poll). Not copyable.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// It listens on 127.0.0.1 (port chosen by the system) and keeps every
// connection open after an answer unless the path says otherwise:
//   /close      200, then the connection is closed without a word
//               (no "Connection: close"), as an idle time-out does
//   /drop...    the first request for that target is read and its
//               connection closed unanswered; later ones as any other
//   /reset...   the same, closed with a reset instead
//   /lost...    every request read and its connection closed unanswered
//   /stall      read, never answered
//   /status500  500;  /redirect  302;  /huge  200 with 1 MiB
//   anything else: 200 with aBody, or "ok <target>" when aBody is empty
// Stopped and joined by the destructor.
class TKeepAliveServer {
 public:
  explicit TKeepAliveServer(std::string aBody = {}) : zBody(std::move(aBody)) {
    zListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (zListen < 0 || ::bind(zListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(zListen, 16) != 0 || ::getsockname(zListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("test server cannot listen");
    zPort = ntohs(a.sin_port);
    zThread = std::jthread([this](std::stop_token aStop) { xServe(aStop); });
  }
  ~TKeepAliveServer() {
    zThread.request_stop();
    zThread.join();
    for (const auto& [fd, buffered] : zConnections) ::close(fd);
    ::close(zListen);
  }
  TKeepAliveServer(const TKeepAliveServer&) = delete;
  TKeepAliveServer& operator=(const TKeepAliveServer&) = delete;

  std::uint16_t Port() const { return zPort; }
  std::string URL(const std::string& aTarget) const {
    return "http://127.0.0.1:" + std::to_string(zPort) + aTarget;
  }
  int Accepted() const { return zAccepted; }
  int Requests() const { return zRequests; }
  // The request targets read, in order (the first 10,000: a benchmark sends
  // far more).
  std::vector<std::string> Targets() const {
    std::scoped_lock lock(zLock);
    return zTargets;
  }
  int Count(const std::string& aTarget) const {
    int n = 0;
    for (const std::string& t : Targets()) n += t == aTarget ? 1 : 0;
    return n;
  }

 private:
  void xServe(std::stop_token aStop) {
    while (!aStop.stop_requested()) {
      std::vector<pollfd> fds{{zListen, POLLIN, 0}};
      for (const auto& [fd, buffered] : zConnections) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = ::accept4(zListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          zConnections[c];
          ++zAccepted;
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents) xRead(fds[i].fd);
    }
  }

  void xRead(int aFd) {
    char buffer[4096];
    const ssize_t n = ::recv(aFd, buffer, sizeof buffer, 0);
    if (n <= 0) return xClose(aFd);
    std::string& in = zConnections[aFd];
    in.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = in.find("\r\n\r\n"); end != std::string::npos; end = in.find("\r\n\r\n")) {
      const std::size_t from = in.find(' ') + 1;
      const std::string target = in.substr(from, in.find(' ', from) - from);
      in.erase(0, end + 4);
      if (++zRequests <= 10'000) {
        std::scoped_lock lock(zLock);
        zTargets.push_back(target);
      }
      if (!xAnswer(aFd, target)) return xClose(aFd);
    }
  }

  // False when the connection is to be closed.
  bool xAnswer(int aFd, const std::string& aTarget) {
    const bool first = zSeen.insert(aTarget).second;
    if (aTarget.starts_with("/lost") || (aTarget.starts_with("/drop") && first)) return false;
    if (aTarget.starts_with("/reset") && first) {
      const linger abort{1, 0};  // the close sends a reset
      ::setsockopt(aFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return false;
    }
    if (aTarget == "/stall") return true;
    std::string status = "200 OK", body = zBody.empty() ? "ok " + aTarget : zBody, extra;
    if (aTarget == "/status500") status = "500 Internal Server Error";
    if (aTarget == "/redirect") status = "302 Found", extra = "Location: /elsewhere\r\n";
    if (aTarget == "/huge") body.assign(std::size_t{1} << 20, 'x');
    const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    for (std::size_t sent = 0; sent < reply.size();) {
      const ssize_t n = ::send(aFd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return aTarget != "/close";
  }

  void xClose(int aFd) {
    ::close(aFd);
    zConnections.erase(aFd);
  }

  const std::string zBody;
  int zListen = -1;
  std::uint16_t zPort = 0;
  std::atomic<int> zAccepted{0};
  std::atomic<int> zRequests{0};
  mutable std::mutex zLock;
  std::vector<std::string> zTargets;  // guarded by zLock
  // Used by the serving thread only (and by the destructor after the join).
  std::map<int, std::string> zConnections;  // open connection -> bytes not yet read as a request
  std::set<std::string> zSeen;  // targets read before
  std::jthread zThread;  // last: it uses the members above
};
