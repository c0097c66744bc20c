// The client's building blocks that know nothing of the command set: the
// request URL, the libcurl GET with its limits, and the reply's decoding.
#include <curl/curl.h>

#include <array>
#include <cstring>
#include <string>

#include "kxUnicode.h"
#include "qxComms.h"

namespace {

bool IsKeptInValue(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // Unreserved marks plus the delimiters that no server reads inside a
  // query value; everything that could end or split a pair is encoded.
  return std::strchr("-._~,:/@", c) != nullptr && c != '\0';
}

struct TBodySink {
  std::string Body;
  std::size_t Max = 0;
  bool Overflow = false;
};

std::size_t WriteBody(char* aData, std::size_t aSize, std::size_t aCount, void* aSink) {
  auto* sink = static_cast<TBodySink*>(aSink);
  const std::size_t n = aSize * aCount;
  if (sink->Body.size() + n > sink->Max) {
    sink->Overflow = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  sink->Body.append(aData, n);
  return n;
}

// libcurl's global state is set up once for the process, before any
// request, and torn down at exit.
struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TCurlGlobal() { curl_global_cleanup(); }
};

struct TCurlHandleDeleter {
  void operator()(CURL* aHandle) const { curl_easy_cleanup(aHandle); }
};

}  // namespace

std::string QXencodeValue(std::string_view aValue) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(aValue.size());
  for (char ch : aValue) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsKeptInValue(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string QXbuildURL(std::string_view aIP, std::uint16_t aPort, std::string_view aCommand,
                       const std::vector<TQXpair>& aPairs) {
  std::string url = "http://";
  url.append(aIP).append(":").append(std::to_string(aPort)).append("/").append(aCommand);
  bool first = true;
  for (const TQXpair& pair : aPairs) {
    url.append(first ? "?" : "|").append(pair.Key);
    if (pair.Equals) url.push_back('=');
    url.append(QXencodeValue(pair.Value));
    first = false;
  }
  return url;
}

std::string QXdecodeReply(std::string_view aBody) {
  auto starts = [&](std::string_view aMark) { return aBody.substr(0, aMark.size()) == aMark; };
  if (starts("\xFF\xFE")) return UTF16ToUTF8(aBody.substr(2), false);
  if (starts("\xFE\xFF")) return UTF16ToUTF8(aBody.substr(2), true);
  // A UTF-8 mark promises UTF-8 but does not make it so: the text after it
  // is checked like text without one.
  if (starts("\xEF\xBB\xBF")) aBody.remove_prefix(3);
  if (IsValidUTF8(aBody)) return std::string(aBody);
  return CP1252ToUTF8(aBody);
}

bool QXloadReply(const IXMLDocument& aXML, std::string_view aBody, const TQXlimits& aLimits) {
  const std::string text = QXdecodeReply(aBody);
  // The text is UTF-8 now whatever the declaration says. Parsing takes no
  // stack per level; what is done with the document afterwards may, so
  // depth is bounded here, once for every reader.
  const pugi::xml_parse_result r =
      aXML->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (r && XMLdepth(*aXML) <= aLimits.MaxDepth) return true;
  XMLresetDoc(aXML);
  if (!r) return false;
  throw TQXcommsError("reply nested deeper than " + std::to_string(aLimits.MaxDepth) + " levels");
}

std::string QXhttpGet(const std::string& aURL, const TQXlimits& aLimits) {
  static TCurlGlobal global;
  std::unique_ptr<CURL, TCurlHandleDeleter> handle(curl_easy_init());
  if (!handle) throw TQXcommsError("cannot create an HTTP client");
  CURL* h = handle.get();
  char error[CURL_ERROR_SIZE] = {0};
  TBodySink sink;
  sink.Max = aLimits.MaxBody;

  curl_easy_setopt(h, CURLOPT_URL, aURL.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  // The server is on the library's own network: never a proxy from the
  // environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(aLimits.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(aLimits.TotalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(aLimits.MaxBody));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(h);
  if (sink.Overflow || rc == CURLE_FILESIZE_EXCEEDED)
    throw TQXcommsError("reply larger than " + std::to_string(aLimits.MaxBody) + " bytes");
  if (rc != CURLE_OK)
    throw TQXcommsError(std::string(curl_easy_strerror(rc)) + (error[0] ? ": " : "") + error);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed: the server never sends one, so it is
  // someone else answering.
  if (status < 200 || status > 299)
    throw TQXcommsError("HTTP status " + std::to_string(status));
  return std::move(sink.Body);
}
