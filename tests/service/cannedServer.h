// TCannedServer: a loopback HTTP peer that answers every request with one
// fixed XML body, for replies that the simulator never gives (a record's
// copies without its record). It listens on 127.0.0.1, port chosen by the
// system, and stops and joins its thread when it goes. Not copyable.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

class TCannedServer {
 public:
  explicit TCannedServer(std::string aBody) : zBody(std::move(aBody)) {
    zListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (zListen < 0 || bind(zListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(zListen, 8) != 0 ||
        getsockname(zListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("canned server: cannot listen");
    zPort = ntohs(addr.sin_port);
    zThread = std::jthread([this](std::stop_token aStop) { xServe(aStop); });
  }
  ~TCannedServer() {
    zThread.request_stop();
    if (zThread.joinable()) zThread.join();
    close(zListen);
  }
  TCannedServer(const TCannedServer&) = delete;
  TCannedServer& operator=(const TCannedServer&) = delete;

  std::uint16_t Port() const { return zPort; }

 private:
  void xServe(std::stop_token aStop) {
    while (!aStop.stop_requested()) {
      pollfd p{zListen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept(zListen, nullptr, nullptr);
      if (fd < 0) continue;
      // Read the request head, then answer and close.
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd r{fd, POLLIN, 0};
        if (poll(&r, 1, 2000) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(zBody.size()) + "\r\nConnection: close\r\n\r\n" +
                                zBody;
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = write(fd, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      close(fd);
    }
  }

  std::string zBody;
  int zListen = -1;
  std::uint16_t zPort = 0;
  std::jthread zThread;  // last: it uses the members above
};
