// HttpGet: the system's one HTTP GET, on libcurl. The server client's
// requests and the system information's external address request both go
// through it, so every request has the same bounds: a connect and an overall
// time-out, a cap on the body (a larger body aborts the transfer), no
// redirects followed, HTTP error statuses as failures, no proxy from the
// environment, and an optional stop request that ends the transfer within a
// second.
//
// By default a request opens its own connection and closes it. With
// THttpLimits::KeepAlive the calling thread keeps one connection (HTTP/1.1
// keep-alive) in a libcurl handle of its own for its next request; a kept
// connection that the server closed is replaced, and a request that went
// out on a kept connection which then turned out closed (no byte of an
// answer) is sent once more on a new one. Nothing else is retried.
// A numeric host ("127.0.0.1", "[::1]") is used as it stands: libcurl starts
// its resolver thread only for a name, and a kept handle remembers a name's
// address for a minute.
//
// Free function; thread-safe: a request uses a handle of its own or its
// thread's kept handle, never another thread's. A thread's kept handle and
// its connection go when the thread ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <stop_token>
#include <string>

// Bounds of one request; tests lower them.
struct THttpLimits {
  std::chrono::milliseconds ConnectTimeout{5000};
  // The whole request, a repeat on a new connection included.
  std::chrono::milliseconds TotalTimeout{30000};
  std::size_t MaxBody = std::size_t{64} * 1024 * 1024;
  // The URL schemes allowed, as libcurl lists them ("http", "http,https").
  std::string Protocols = "http";
  // Keep the connection for this thread's next request (to any server;
  // the thread keeps one). For the many small requests of the pages to the
  // main server; the others need not hold a connection open.
  bool KeepAlive = false;
};

// A failed request: no connection, a time-out, an HTTP error or redirect
// status, a body over the cap, or a stop request.
class THttpError : public std::runtime_error {
 public:
  // NoAnswer: no connection, or it closed before an answer; TimeLimit: a
  // time-out ran out (connecting or waiting for the body); Status: the
  // server answered with an error or redirect status; Refused: it answered
  // with a body over the cap; Stopped: the caller's stop request.
  enum class TKind { NoAnswer, TimeLimit, Status, Refused, Stopped };
  explicit THttpError(const std::string& aWhat, TKind aKind = TKind::NoAnswer)
      : std::runtime_error(aWhat), zKind(aKind) {}
  TKind Kind() const { return zKind; }

 private:
  TKind zKind;
};

// Sends one GET to aURL exactly as given and returns the body (2xx only).
// Throws THttpError on any failure, also when aStop is requested meanwhile.
std::string HttpGet(const std::string& aURL, const THttpLimits& aLimits,
                    std::stop_token aStop = {});
