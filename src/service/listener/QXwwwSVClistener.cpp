#include "listener/QXwwwSVClistener.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "kxLog.h"

// One request from its first line to its completion. Created by the URI
// callback (which sees the raw target), freed by the completion callback.
struct THTTPServer::TJob {
  MHD_Connection* Connection = nullptr;
  THTTPRequest Request;
  THTTPAnswer Answer;
  bool Seen = false;  // these two are touched by the polling thread only
  bool Queued = false;
  std::atomic<bool> Done{false};  // set by the worker before it resumes the connection
};

// The C callbacks of libmicrohttpd. No exception may cross them.
struct THTTPCallbacks {
  static void* OnUri(void*, const char* aUri, MHD_Connection*) {
    try {
      auto job = new THTTPServer::TJob;
      job->Request.Target = aUri ? aUri : "";
      return job;
    } catch (...) {
      return nullptr;
    }
  }

  static void OnCompleted(void* aServer, MHD_Connection*, void** aJob, MHD_RequestTerminationCode) {
    static_cast<THTTPServer*>(aServer)->xCompleted(static_cast<THTTPServer::TJob*>(*aJob));
    *aJob = nullptr;
  }

  static void OnError(void* aServer, const char* aFormat, va_list aArgs) {
    char text[512];
    std::vsnprintf(text, sizeof text, aFormat, aArgs);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    try {
      auto server = static_cast<THTTPServer*>(aServer);
      {
        std::scoped_lock lock(server->zErrorLock);
        server->zLastError = message;
      }
      gLogger->Trace("HTTP : " + message);
    } catch (...) {
    }
  }

  static MHD_Result OnValue(void* aArgs, MHD_ValueKind, const char* aKey, const char* aValue) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(aArgs)->emplace_back(
        aKey ? aKey : "", aValue ? aValue : "");
    return MHD_YES;
  }

  static std::string PeerOf(MHD_Connection* aConnection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(aConnection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
    else if (address->sa_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
    return text;
  }

  // A small file read whole: the library then sends the headers and the
  // body in one call, where a file answer takes one call for the headers
  // and one (sendfile) for the body. Null when the file is larger or does
  // not read whole (the answer then goes out from the file as before).
  static MHD_Response* SmallFileResponse(const THTTPAnswer& aAnswer) {
    constexpr std::uint64_t kSmallFile = 64 * 1024;
    if (aAnswer.FileSize == 0 || aAnswer.FileSize > kSmallFile ||
        aAnswer.Status == MHD_HTTP_NOT_MODIFIED)
      return nullptr;
    const std::size_t size = static_cast<std::size_t>(aAnswer.FileSize);
    void* data = std::malloc(size);
    if (!data) return nullptr;
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(aAnswer.File.Get(), static_cast<char*>(data) + got, size - got,
                                static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    MHD_Response* response =
        got == size ? MHD_create_response_from_buffer_with_free_callback(size, data, &std::free)
                    : nullptr;
    if (!response) std::free(data);
    return response;
  }

  static MHD_Result Queue(MHD_Connection* aConnection, THTTPAnswer& aAnswer,
                          const THTTPHeaders& aCommon, bool aClose = false) {
    MHD_Response* response = nullptr;
    if (aAnswer.Kept) {
      // The response holds its own reference until the library is done.
      auto* held = new std::shared_ptr<const std::string>(aAnswer.Kept);
      response = MHD_create_response_from_buffer_with_free_callback_cls(
          (*held)->size(), const_cast<char*>((*held)->data()),
          [](void* aHeld) { delete static_cast<std::shared_ptr<const std::string>*>(aHeld); }, held);
      if (!response) delete held;
    } else if (aAnswer.File.Valid() && (response = SmallFileResponse(aAnswer))) {
      aAnswer.File = TFileHandle();  // closed: the body is in memory
    } else if (aAnswer.File.Valid()) {
      response = MHD_create_response_from_fd64(aAnswer.FileSize, aAnswer.File.Get());
      if (response) aAnswer.File.Release();  // the response closes it now
    } else {
      response = MHD_create_response_from_buffer(aAnswer.Body.size(), aAnswer.Body.data(),
                                                 MHD_RESPMEM_MUST_COPY);
    }
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, aAnswer.ContentType.c_str());
    for (const auto& [name, value] : aAnswer.Headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    for (const auto& [name, value] : aCommon)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    // A stopping listener lets no connection be used again: the reader's
    // next request opens a new one, to whoever listens then.
    if (aClose) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result result = MHD_queue_response(aConnection, aAnswer.Status, response);
    MHD_destroy_response(response);
    return result;
  }

  static MHD_Result OnAccess(void* aServer, MHD_Connection* aConnection, const char*,
                             const char* aMethod, const char*, const char*, size_t* aUploadSize,
                             void** aJob) {
    try {
      auto server = static_cast<THTTPServer*>(aServer);
      auto job = static_cast<THTTPServer::TJob*>(*aJob);
      if (!job) return MHD_NO;
      if (job->Done.load()) return Queue(aConnection, job->Answer, server->zCommonHeaders, server->zDraining.load());
      if (std::strcmp(aMethod, MHD_HTTP_METHOD_GET) != 0 &&
          std::strcmp(aMethod, MHD_HTTP_METHOD_HEAD) != 0) {
        THTTPAnswer refused = PlainAnswer(MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed");
        refused.AddHeader(MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        return Queue(aConnection, refused, server->zCommonHeaders, server->zDraining.load());
      }
      // The first call comes with the headers, the last one (no upload
      // data) once the request is complete; a response queued before that
      // would close the connection, so the work starts at the last call.
      if (!job->Seen) {
        job->Seen = true;
        return MHD_YES;
      }
      if (*aUploadSize != 0) {
        *aUploadSize = 0;  // a GET body is read and dropped
        return MHD_YES;
      }
      if (job->Queued) return MHD_YES;
      job->Connection = aConnection;
      job->Request.Method = aMethod;
      job->Request.Peer = PeerOf(aConnection);
      MHD_get_connection_values(aConnection, MHD_HEADER_KIND, &OnValue, &job->Request.Headers);
      if (server->zDispatcher) {
        std::optional<THTTPAnswer> now;
        try {
          now = server->zDispatcher(job->Request);
        } catch (...) {
          now = PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
        }
        if (now) {
          job->Queued = true;  // answered: a later call must not queue it
          return Queue(aConnection, *now, server->zCommonHeaders, server->zDraining.load());
        }
      }
      if (job->Request.Client.empty()) job->Request.Client = job->Request.Peer;
      job->Queued = true;
      // Past the stop's budget no page is started: the connection is
      // closed unanswered, which a browser or proxy retries elsewhere as
      // it does for any connection a server closed.
      return server->xEnqueue(job) ? MHD_YES : MHD_NO;
    } catch (...) {
      return MHD_NO;
    }
  }
};

THTTPServer::THTTPServer(THTTPDispatcher aDispatcher, THTTPHandler aHandler, THTTPLimits aLimits)
    : zDispatcher(std::move(aDispatcher)), zHandler(std::move(aHandler)), zLimits(aLimits) {}

THTTPServer::~THTTPServer() { Stop(); }

bool THTTPServer::xEnqueue(TJob* aJob) {
  std::scoped_lock lock(zQueueLock);
  if (zStopping) return false;
  // Suspended before the worker can see it, so its resume never comes first.
  MHD_suspend_connection(aJob->Connection);
  std::deque<TJob*>& queue = zQueues[aJob->Request.Client];
  if (queue.empty()) zTurns.push_back(aJob->Request.Client);
  queue.push_back(aJob);
  ++zWaiting;
  zQueueSignal.notify_all();
  return true;
}

THTTPServer::TJob* THTTPServer::xNextInTurn() {
  const std::string client = std::move(zTurns.front());
  zTurns.pop_front();
  auto queue = zQueues.find(client);
  TJob* job = queue->second.front();
  queue->second.pop_front();
  if (queue->second.empty()) zQueues.erase(queue);
  else zTurns.push_back(client);  // its next request waits for the others' turns
  --zWaiting;
  return job;
}

void THTTPServer::xWork(std::stop_token aStop) {
  for (;;) {
    TJob* job = nullptr;
    {
      std::unique_lock lock(zQueueLock);
      zQueueSignal.wait(lock, aStop, [this] { return zWaiting != 0; });
      if (aStop.stop_requested()) return;
      job = xNextInTurn();
      zBuilding = true;
    }
    try {
      job->Answer = zHandler(job->Request, aStop);
    } catch (...) {
      job->Answer = PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
    }
    xResume(job);
    std::scoped_lock lock(zQueueLock);
    zBuilding = false;
    zQueueSignal.notify_all();  // a stop may be waiting for the queue to empty
  }
}

void THTTPServer::xResume(TJob* aJob) {
  {
    std::scoped_lock lock(zQueueLock);
    ++zSending;
  }
  aJob->Done.store(true);
  MHD_resume_connection(aJob->Connection);
}

void THTTPServer::xCompleted(TJob* aJob) {
  if (aJob && aJob->Done.load()) {
    std::scoped_lock lock(zQueueLock);
    --zSending;
    zQueueSignal.notify_all();
  }
  delete aJob;
}

void THTTPServer::Start(std::uint16_t aPort) {
  if (zDaemon) return;
  {
    std::scoped_lock lock(zErrorLock);
    zLastError.clear();
  }
  {
    std::scoped_lock lock(zQueueLock);
    zStopping = false;
    zSending = 0;
    zBuilding = false;
  }
  // HTTPS: every handshake asks the store for its current pair (a renewed
  // pair goes to the next connection). A configured port is known before
  // the start; port 0 (tests) is known only after it.
  MHD_OptionItem tls[] = {
      {MHD_OPTION_HTTPS_CERT_CALLBACK, 0, reinterpret_cast<void*>(TTLSCertificates::Callback())},
      {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTLSPriorities)},
      {MHD_OPTION_END, 0, nullptr},
  };
  MHD_OptionItem plain[] = {{MHD_OPTION_END, 0, nullptr}};
  if (zTLS && aPort != 0) zTLS->ServePort(aPort);
  zWorker = std::jthread([this](std::stop_token aStop) { xWork(aStop); });
  // poll(), not epoll: libmicrohttpd 0.9.75's quiesce removes the port from
  // the epoll set from the calling thread while the polling thread may do
  // the same, and the loser aborts the process ("Failed to remove listen FD
  // from epoll set"). With poll() the polling thread alone drops the port.
  zDaemon = MHD_start_daemon(
      MHD_USE_POLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME |
          MHD_USE_ERROR_LOG | MHD_USE_ITC |  // ITC: a stop can quiesce the port
          (zTLS ? MHD_USE_TLS : 0),
      aPort, nullptr, nullptr, &THTTPCallbacks::OnAccess, this,
      MHD_OPTION_ARRAY, zTLS ? tls : plain,
      MHD_OPTION_EXTERNAL_LOGGER, &THTTPCallbacks::OnError, this,
      MHD_OPTION_URI_LOG_CALLBACK, &THTTPCallbacks::OnUri, this,
      MHD_OPTION_NOTIFY_COMPLETED, &THTTPCallbacks::OnCompleted, this,
      MHD_OPTION_CONNECTION_LIMIT, zLimits.Connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, zLimits.PerClient,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, zLimits.ConnectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, zLimits.IdleSeconds,
      MHD_OPTION_THREAD_POOL_SIZE, zLimits.PollingThreads,
      MHD_OPTION_END);
  if (!zDaemon) {
    zWorker.request_stop();
    zWorker.join();
    std::scoped_lock lock(zErrorLock);
    throw std::runtime_error(zLastError.empty()
                                 ? "HTTP listener could not start on port " + std::to_string(aPort)
                                 : zLastError);
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(zDaemon, MHD_DAEMON_INFO_BIND_PORT);
  zPort.store(info && info->port ? info->port : aPort);
  if (zTLS && aPort == 0) zTLS->ServePort(zPort.load());
}

void THTTPServer::Stop() {
  if (!zDaemon) return;
  const auto start = std::chrono::steady_clock::now();
  // No new connection: the port stops listening at once, so a proxy or a
  // browser turns to another address instead of waiting in its backlog.
  // The socket itself is closed only after the daemon (its threads may
  // still hold it).
  const MHD_socket listening = MHD_quiesce_daemon(zDaemon);
  if (listening != MHD_INVALID_SOCKET) shutdown(listening, SHUT_RDWR);
  zDraining = true;
  // Pages already accepted are finished while the main server answers
  // within the budget; then the page being built is asked to stop.
  {
    std::unique_lock lock(zQueueLock);
    zQueueSignal.wait_until(lock, start + kDrainBudget, [this] { return zWaiting == 0 && !zBuilding; });
    zStopping = true;
  }
  zWorker.request_stop();
  zWorker.join();
  std::vector<TJob*> waiting;
  {
    std::scoped_lock lock(zQueueLock);
    while (zWaiting != 0) waiting.push_back(xNextInTurn());
  }
  // A suspended connection must be resumed before the daemon may stop.
  for (TJob* job : waiting) {
    job->Answer = PlainAnswer(MHD_HTTP_SERVICE_UNAVAILABLE, "Service Unavailable");
    // A stop is mostly a restart: the service is back within seconds.
    job->Answer.AddHeader("Retry-After", "5");
    xResume(job);
  }
  // A resumed answer is queued and sent by the polling thread; stopping the
  // daemon now would cut it off. A reader that does not read is not waited
  // for beyond the stop's budget.
  {
    std::unique_lock lock(zQueueLock);
    zQueueSignal.wait_until(lock, start + kStopBudget, [this] { return zSending == 0; });
  }
  MHD_stop_daemon(zDaemon);
  if (listening != MHD_INVALID_SOCKET) close(listening);
  zDaemon = nullptr;
  zDraining = false;
  zPort.store(0);
}

bool THTTPServer::Active() const { return zPort.load() != 0; }

std::uint16_t THTTPServer::Port() const { return zPort; }

std::size_t THTTPServer::Waiting() const {
  std::scoped_lock lock(zQueueLock);
  return zWaiting;
}
