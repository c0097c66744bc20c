#include "kxHttp.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct TTransfer {
  std::string Body;
  std::size_t Max = 0;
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

}  // namespace

std::string HttpGet(const std::string& aURL, const THttpLimits& aLimits, std::stop_token aStop) {
  static TCurlGlobal global;
  if (aStop.stop_requested())
    throw THttpError("stopped before the request", THttpError::TKind::Stopped);
  std::unique_ptr<CURL, TCurlHandleDeleter> handle(curl_easy_init());
  if (!handle) throw THttpError("cannot create an HTTP client");
  CURL* h = handle.get();
  char error[CURL_ERROR_SIZE] = {0};
  TTransfer transfer;
  transfer.Max = aLimits.MaxBody;
  transfer.Stop = aStop;

  curl_easy_setopt(h, CURLOPT_URL, aURL.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, aLimits.Protocols.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  // Our servers are on the library's own network: never a proxy from the
  // environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(aLimits.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(aLimits.TotalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(aLimits.MaxBody));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (aStop.stop_possible()) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CheckStop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_ABORTED_BY_CALLBACK)
    throw THttpError("stopped during the request", THttpError::TKind::Stopped);
  if (transfer.Overflow || rc == CURLE_FILESIZE_EXCEEDED)
    throw THttpError("reply larger than " + std::to_string(aLimits.MaxBody) + " bytes",
                     THttpError::TKind::Refused);
  if (rc != CURLE_OK)
    throw THttpError(std::string(curl_easy_strerror(rc)) + (error[0] ? ": " : "") + error,
                     rc == CURLE_HTTP_RETURNED_ERROR ? THttpError::TKind::Refused
                                                     : THttpError::TKind::NoAnswer);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed: our servers never send one, so it is
  // someone else answering.
  if (status < 200 || status > 299)
    throw THttpError("HTTP status " + std::to_string(status), THttpError::TKind::Refused);
  return std::move(transfer.Body);
}
