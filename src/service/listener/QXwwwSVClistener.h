// THTTPServer: the service's HTTP listener over libmicrohttpd. A small pool
// of internal polling threads (poll(); THTTPLimits::PollingThreads, two by
// default) accepts connections and reads requests; slow or idle clients
// cost no thread. Every GET or HEAD request first meets the dispatcher on
// its polling thread, which answers at once what needs no page (files, the
// health answer, refusals), so a file never waits behind a page. A file
// answer is an open() and an fstat() whose bytes the polling thread sends;
// the first answer of a compressible file after a change also gzips it
// there (up to 4 MiB; later answers come from the cache). A request the
// dispatcher leaves to a page is suspended and queued for the one page
// worker.
//
// Page requests run one at a time on that worker: this is the rule that
// keeps page building single-file (builders share the process-wide client
// and the images folder). They are taken in turns by client address (round
// robin over the addresses that have requests waiting), so one address
// that sends many requests at once delays another address by at most one
// page. Any other method gets 405 before a body is read. The listener
// bounds the number of connections (in all and per client address), each
// connection's memory (oversized request lines and headers get 414 / 431)
// and idle time. Range requests are not processed.
//
// A stop loses no accepted page: the port stops listening at once, pages
// already accepted (and requests still arriving on open connections) are
// built while the main server answers within kDrainBudget, every answer
// then closes its connection, and only pages still waiting after that get
// 503. The answers are sent within kStopBudget; the page being built when
// the drain budget ends is asked to stop and the stop waits for it to
// return (a request to the main server ends at once on its stop token), so
// a stop takes kStopBudget plus the little that page needs to return.
//
// Ownership: the service object owns one instance. Thread-safety: Start,
// Stop and Active may be called from any thread; the caller serialises
// Start and Stop (the service does so under its listener lock). The
// dispatcher runs on the polling threads (so it must be thread-safe), the
// page handler on the worker thread only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "listener/QXwwwSVCanswer.h"
#include "tls/QXwwwSVCtls.h"

struct MHD_Daemon;

// Runs on a polling thread: the answer, or nothing when the request needs
// a page. It may set aRequest.Client. It must not block, and may run on
// several polling threads at once.
using THTTPDispatcher = std::function<std::optional<THTTPAnswer>(THTTPRequest& aRequest)>;
// Runs on the page worker. aStop is requested when the listener stops, so
// a page waiting on the main server gives up at once.
using THTTPHandler = std::function<THTTPAnswer(const THTTPRequest& aRequest, std::stop_token aStop)>;

struct THTTPLimits {
  unsigned Connections = 256;                // open connections in all
  unsigned PerClient = 32;                   // open connections from one address
  // Request line + headers per connection: room for a search of 16 KB
  // (a pasted paragraph gets its page, not a refusal), 8 MB at most in all.
  std::size_t ConnectionMemory = 32 * 1024;
  unsigned IdleSeconds = 30;                 // a connection quiet this long is closed
  unsigned PollingThreads = 2;               // threads that read requests and send answers
};

class THTTPServer {
 public:
  // An exception that escapes aDispatcher or aHandler gives a plain 500
  // without its text; the listener goes on. An empty aDispatcher queues
  // every request.
  THTTPServer(THTTPDispatcher aDispatcher, THTTPHandler aHandler, THTTPLimits aLimits = {});
  ~THTTPServer();
  THTTPServer(const THTTPServer&) = delete;
  THTTPServer& operator=(const THTTPServer&) = delete;

  // Listens on aPort on every IPv4 address of the host. Throws
  // std::runtime_error with the HTTP layer's message when it cannot (a
  // port in use). Nothing happens when already active.
  void Start(std::uint16_t aPort);
  // Stops listening, finishes the pages accepted within kDrainBudget, then
  // asks the page being built to stop (its stop token) and waits for it,
  // answers those still queued with 503, lets the answers be sent until
  // kStopBudget and closes every connection. Nothing happens when not active.
  void Stop();
  static constexpr std::chrono::milliseconds kDrainBudget{1200};
  static constexpr std::chrono::milliseconds kStopBudget{1600};
  bool Active() const;
  // Headers added to every answer, the listener's own included.
  // REQUIRES: not active (the polling thread reads them unguarded).
  void SetCommonHeaders(THTTPHeaders aHeaders) { zCommonHeaders = std::move(aHeaders); }
  // With a store, the port speaks only HTTPS (TLS 1.2 and 1.3, kTLSPriorities)
  // with the store's current pair; null: plain HTTP.
  // REQUIRES: not active; the store stays as long as the listener is active.
  void SetTLS(std::shared_ptr<TTLSCertificates> aCertificates) { zTLS = std::move(aCertificates); }
  bool Secure() const { return zTLS != nullptr; }
  // The bound port (0 when not active).
  std::uint16_t Port() const;
  // Page requests read and waiting for the worker.
  std::size_t Waiting() const;

 private:
  struct TJob;
  friend struct THTTPCallbacks;

  void xWork(std::stop_token aStop);
  // Queues aJob for the worker; false when the listener is stopping.
  bool xEnqueue(TJob* aJob);
  // The next job in turn. REQUIRES: zQueueLock held, a job waiting.
  TJob* xNextInTurn();
  // Hands aJob's answer back to its connection (any thread but the polling one).
  void xResume(TJob* aJob);
  // aJob has ended (polling thread); it is freed here.
  void xCompleted(TJob* aJob);

  const THTTPDispatcher zDispatcher;
  const THTTPHandler zHandler;
  const THTTPLimits zLimits;
  THTTPHeaders zCommonHeaders;  // written only while not active
  std::shared_ptr<TTLSCertificates> zTLS;  // written only while not active
  MHD_Daemon* zDaemon = nullptr;        // set by Start, cleared by Stop
  std::atomic<std::uint16_t> zPort{0};  // 0 while not active

  mutable std::mutex zQueueLock;
  std::condition_variable_any zQueueSignal;
  // Suspended page requests by client address, oldest first, and the
  // addresses that have some, in turn order; guarded by zQueueLock.
  std::map<std::string, std::deque<TJob*>> zQueues;
  std::deque<std::string> zTurns;
  std::size_t zWaiting = 0;  // guarded by zQueueLock: jobs in zQueues
  bool zStopping = false;    // guarded by zQueueLock: no page is started any more
  bool zBuilding = false;    // guarded by zQueueLock: the worker builds a page
  // Set while a stop drains: every answer closes its connection.
  std::atomic<bool> zDraining{false};
  // Answers handed back to the polling thread whose sending has not ended;
  // guarded by zQueueLock. Stop waits for them before it closes connections.
  std::size_t zSending = 0;

  std::mutex zErrorLock;
  std::string zLastError;  // guarded by zErrorLock: the layer's last message

  std::jthread zWorker;  // runs while active
};
