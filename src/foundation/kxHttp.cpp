#include "kxHttp.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct TTransfer {
  TTransfer(CURL* aHandle, std::size_t aMax, std::stop_token aStop)
      : Handle(aHandle), Max(aMax), Stop(std::move(aStop)) {}
  CURL* Handle;
  std::string Body;
  std::size_t Max;
  bool Overflow = false;
  std::stop_token Stop;
};

std::size_t WriteBody(char* aData, std::size_t aSize, std::size_t aCount, void* aTransfer) {
  auto* transfer = static_cast<TTransfer*>(aTransfer);
  const std::size_t n = aSize * aCount;
  if (transfer->Body.size() + n > transfer->Max) {
    transfer->Overflow = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  // A body of announced length is allocated once, not grown by copying.
  curl_off_t length = -1;
  if (transfer->Body.empty() &&
      curl_easy_getinfo(transfer->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0 && static_cast<std::size_t>(length) <= transfer->Max)
    transfer->Body.reserve(static_cast<std::size_t>(length));
  transfer->Body.append(aData, n);
  return n;
}

// libcurl calls this at least once a second, also while it connects or
// waits for data; a non-zero result aborts the transfer.
int CheckStop(void* aTransfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TTransfer*>(aTransfer)->Stop.stop_requested() ? 1 : 0;
}

// libcurl's global state is set up once for the process, before the first
// request, and torn down at exit.
struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TCurlGlobal() { curl_global_cleanup(); }
};

struct TCurlHandleDeleter {
  void operator()(CURL* aHandle) const { curl_easy_cleanup(aHandle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlHandleDeleter>;

// The options of every request, on a new handle or a kept one. With
// KeepAlive the connection stays in the handle for the next request (one at
// most); without, it is opened for this request alone and closed.
void SetOptions(CURL* h, const std::string& aURL, const THttpLimits& aLimits,
                TTransfer& aTransfer, char* aError) {
  curl_easy_setopt(h, CURLOPT_URL, aURL.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, aLimits.Protocols.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  if (aLimits.KeepAlive) {
    curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  }
  // Our servers are on the library's own network: never a proxy from the
  // environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(aLimits.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(aLimits.TotalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(aLimits.MaxBody));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &aTransfer);
  if (aTransfer.Stop.stop_possible()) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CheckStop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &aTransfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, aError);
}

// The body of a finished transfer, or the THttpError that says why not.
std::string Outcome(CURL* h, CURLcode aCode, TTransfer& aTransfer, const THttpLimits& aLimits,
                    const char* aError) {
  if (aCode == CURLE_ABORTED_BY_CALLBACK)
    throw THttpError("stopped during the request", THttpError::TKind::Stopped);
  if (aTransfer.Overflow || aCode == CURLE_FILESIZE_EXCEEDED)
    throw THttpError("reply larger than " + std::to_string(aLimits.MaxBody) + " bytes",
                     THttpError::TKind::Refused);
  if (aCode != CURLE_OK)
    throw THttpError(std::string(curl_easy_strerror(aCode)) + (aError[0] ? ": " : "") + aError,
                     aCode == CURLE_HTTP_RETURNED_ERROR    ? THttpError::TKind::Status
                     : aCode == CURLE_OPERATION_TIMEDOUT ? THttpError::TKind::TimeLimit
                                                          : THttpError::TKind::NoAnswer);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed: our servers never send one, so it is
  // someone else answering.
  if (status < 200 || status > 299)
    throw THttpError("HTTP status " + std::to_string(status), THttpError::TKind::Status);
  return std::move(aTransfer.Body);
}

// This thread's kept handle. Its connection cache holds the connection kept
// for the next request; libcurl checks that it is still open before using it.
CURL* ThreadHandle() {
  thread_local TCurlHandle handle;
  if (!handle) handle.reset(curl_easy_init());
  return handle.get();
}

// Clears the kept handle's options when its request ends, however it ends:
// they point into that request's frame. The connection and the name cache
// stay.
class TClearOptions {
 public:
  explicit TClearOptions(CURL* aHandle) : zHandle(aHandle) {}
  ~TClearOptions() { curl_easy_reset(zHandle); }
  TClearOptions(const TClearOptions&) = delete;
  TClearOptions& operator=(const TClearOptions&) = delete;

 private:
  CURL* zHandle;
};

// One request on aHandle, new or kept.
std::string Get(CURL* aHandle, const std::string& aURL, const THttpLimits& aLimits,
                std::stop_token aStop) {
  char error[CURL_ERROR_SIZE] = {0};
  TTransfer transfer(aHandle, aLimits.MaxBody, std::move(aStop));
  SetOptions(aHandle, aURL, aLimits, transfer, error);
  const CURLcode rc = curl_easy_perform(aHandle);
  return Outcome(aHandle, rc, transfer, aLimits, error);
}

}  // namespace

std::string HttpGet(const std::string& aURL, const THttpLimits& aLimits, std::stop_token aStop) {
  static TCurlGlobal global;
  if (aStop.stop_requested())
    throw THttpError("stopped before the request", THttpError::TKind::Stopped);
  if (!aLimits.KeepAlive) {
    const TCurlHandle handle(curl_easy_init());
    if (!handle) throw THttpError("cannot create an HTTP client");
    return Get(handle.get(), aURL, aLimits, std::move(aStop));
  }
  // A request that goes out on the kept connection just as the server
  // closes it (no byte of an answer comes back) is sent once more on a new
  // connection by libcurl itself, within the same overall time-out; being
  // on a new connection, the repeat is not repeated.
  CURL* h = ThreadHandle();
  if (!h) throw THttpError("cannot create an HTTP client");
  const TClearOptions clear(h);
  return Get(h, aURL, aLimits, std::move(aStop));
}
