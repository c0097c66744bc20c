// THTTPServer: the service's HTTP listener over libmicrohttpd. One internal
// polling thread (epoll) accepts connections and reads requests; slow or
// idle clients cost no thread. Each GET or HEAD request is suspended and
// handed to one worker thread that calls the handler, so requests are
// answered one at a time while further connections are still accepted and
// read. Any other method gets 405 before a body is read. The listener
// bounds the number of connections (in all and per client address), each
// connection's memory (oversized request lines and headers get 414 / 431)
// and idle time. Range requests are not processed.
//
// Ownership: the service object owns one instance. Thread-safety: Start,
// Stop and Active may be called from any thread; the caller serialises
// Start and Stop (the service does so under its listener lock). The handler
// runs on the worker thread only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kxFiles.h"

struct MHD_Daemon;

// One request as the router sees it.
struct THTTPRequest {
  std::string Method;  // "GET" or "HEAD"
  std::string Target;  // the request target exactly as received (not decoded)
  std::string Peer;    // the client's IP address as text
  // The HTTP layer's own percent-decoded query parameters, in order.
  std::vector<std::pair<std::string, std::string>> Args;
};

// The answer to one request: either Body or an open File of FileSize bytes.
struct THTTPAnswer {
  unsigned Status = 200;
  std::string ContentType = "text/html; charset=utf-8";
  std::string Body;
  TFileHandle File;
  std::uint64_t FileSize = 0;
  std::string LastModified;  // HTTP date; sent when not empty
};

// Plain-text answers of the listener itself.
THTTPAnswer PlainAnswer(unsigned aStatus, std::string_view aText);

using THTTPHandler = std::function<THTTPAnswer(const THTTPRequest&)>;

struct THTTPLimits {
  unsigned Connections = 256;      // open connections in all
  unsigned PerClient = 32;         // open connections from one address
  std::size_t ConnectionMemory = 16 * 1024;  // request line + headers per connection
  unsigned IdleSeconds = 30;       // a connection quiet this long is closed
};

class THTTPServer {
 public:
  // An exception that escapes aHandler gives a plain 500 without its text;
  // the listener goes on.
  explicit THTTPServer(THTTPHandler aHandler, THTTPLimits aLimits = {});
  ~THTTPServer();
  THTTPServer(const THTTPServer&) = delete;
  THTTPServer& operator=(const THTTPServer&) = delete;

  // Listens on aPort on every IPv4 address of the host. Throws
  // std::runtime_error with the HTTP layer's message when it cannot (a
  // port in use). Nothing happens when already active.
  void Start(std::uint16_t aPort);
  // Lets the request being answered finish and its answer be sent (for at
  // most two seconds), answers queued ones with 503, closes every
  // connection and the port. Nothing happens when not active.
  void Stop();
  bool Active() const;
  // The bound port (0 when not active).
  std::uint16_t Port() const;
  // Requests read and waiting for the worker.
  std::size_t Waiting() const;

 private:
  struct TJob;
  friend struct THTTPCallbacks;

  void xWork(std::stop_token aStop);
  // Queues aJob for the worker; false when the listener is stopping.
  bool xEnqueue(TJob* aJob);
  // Hands aJob's answer back to its connection (any thread but the polling one).
  void xResume(TJob* aJob);
  // aJob has ended (polling thread); it is freed here.
  void xCompleted(TJob* aJob);

  const THTTPHandler zHandler;
  const THTTPLimits zLimits;
  MHD_Daemon* zDaemon = nullptr;  // set by Start, cleared by Stop
  std::atomic<std::uint16_t> zPort{0};  // 0 while not active

  mutable std::mutex zQueueLock;
  std::condition_variable_any zQueueSignal;
  std::deque<TJob*> zQueue;  // guarded by zQueueLock; suspended requests, oldest first
  bool zStopping = false;    // guarded by zQueueLock
  // Answers handed back to the polling thread whose sending has not ended;
  // guarded by zQueueLock. Stop waits for them before it closes connections.
  std::size_t zSending = 0;

  std::mutex zErrorLock;
  std::string zLastError;  // guarded by zErrorLock: the layer's last message

  std::jthread zWorker;  // runs while active
};
