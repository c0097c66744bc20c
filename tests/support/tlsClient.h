// TTLSClient: one libcurl handle trusting a test authority, for tests of
// HTTPS. Its connection is kept between requests, so a test can tell a
// kept connection from a new one and read the server certificate's serial
// number of each handshake. Not copyable; one thread uses it.
#pragma once

#include <curl/curl.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

class TTLSClient {
 public:
  explicit TTLSClient(const std::filesystem::path& aCA) : zCurl(curl_easy_init()) {
    curl_easy_setopt(zCurl, CURLOPT_CAINFO, aCA.c_str());
    curl_easy_setopt(zCurl, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(zCurl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(zCurl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(zCurl, CURLOPT_WRITEDATA, &zBody);
    curl_easy_setopt(zCurl, CURLOPT_HEADERFUNCTION, &Write);
    curl_easy_setopt(zCurl, CURLOPT_HEADERDATA, &zHeaders);
  }
  ~TTLSClient() { curl_easy_cleanup(zCurl); }
  // Asks for gzip (libcurl decodes it; Headers still show Content-Encoding).
  void AcceptGzip() { curl_easy_setopt(zCurl, CURLOPT_ACCEPT_ENCODING, "gzip"); }
  TTLSClient(const TTLSClient&) = delete;
  TTLSClient& operator=(const TTLSClient&) = delete;

  struct TResult {
    std::string Body;
    long Status = 0;
    std::string Headers;       // the reply's header lines as received
    long NewConnections = -1;  // 0 when the kept connection was used
    std::string Serial;        // of the server certificate, when a handshake happened
  };
  TResult Get(const std::string& aUrl) {
    zBody.clear();
    zHeaders.clear();
    curl_easy_setopt(zCurl, CURLOPT_URL, aUrl.c_str());
    TResult result;
    if (const CURLcode rc = curl_easy_perform(zCurl); rc != CURLE_OK) {
      result.Body = std::string("error: ") + curl_easy_strerror(rc);
      return result;
    }
    result.Body = zBody;
    result.Headers = zHeaders;
    curl_easy_getinfo(zCurl, CURLINFO_RESPONSE_CODE, &result.Status);
    curl_easy_getinfo(zCurl, CURLINFO_NUM_CONNECTS, &result.NewConnections);
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(zCurl, CURLINFO_CERTINFO, &info) == CURLE_OK && info && info->num_of_certs > 0)
      for (curl_slist* field = info->certinfo[0]; field; field = field->next)
        if (std::string_view(field->data).starts_with("Serial Number:")) result.Serial = Hex(field->data + 14);
    return result;
  }

 private:
  static size_t Write(char* aData, size_t aSize, size_t aCount, void* aBody) {
    static_cast<std::string*>(aBody)->append(aData, aSize * aCount);
    return aSize * aCount;
  }
  // "1a:2b:..." or "1A2B..." -> "1A2B...".
  static std::string Hex(std::string_view aText) {
    std::string hex;
    for (char c : aText)
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(c));
    return hex;
  }

  CURL* zCurl;
  std::string zBody;
  std::string zHeaders;
};
