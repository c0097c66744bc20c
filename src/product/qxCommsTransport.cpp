// The client's building blocks that know nothing of the command set: the
// request URL, the libcurl GET with its limits, and the reply's decoding.
#include <curl/curl.h>

#include <array>
#include <cstring>
#include <string>

#include "qxComms.h"

namespace {

bool IsKeptInValue(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // Unreserved marks plus the delimiters that no server reads inside a
  // query value; everything that could end or split a pair is encoded.
  return std::strchr("-._~,:/@", c) != nullptr && c != '\0';
}

void AppendUTF8(std::string& aOut, char32_t aCode) {
  if (aCode < 0x80) {
    aOut.push_back(static_cast<char>(aCode));
  } else if (aCode < 0x800) {
    aOut.push_back(static_cast<char>(0xC0 | (aCode >> 6)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  } else if (aCode < 0x10000) {
    aOut.push_back(static_cast<char>(0xE0 | (aCode >> 12)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  } else {
    aOut.push_back(static_cast<char>(0xF0 | (aCode >> 18)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 12) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUTF8(std::string_view aText) {
  std::size_t i = 0;
  const std::size_t n = aText.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(aText[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(aText[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    if ((len == 3 && code < 0x800) || (len == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code
// point, as Windows itself converts them.
constexpr std::array<char16_t, 32> kCP1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string FromCP1252(std::string_view aBytes) {
  std::string out;
  out.reserve(aBytes.size() + aBytes.size() / 4);
  for (char ch : aBytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out.push_back(ch);
    else if (c < 0xA0)
      AppendUTF8(out, kCP1252High[c - 0x80]);
    else
      AppendUTF8(out, c);
  }
  return out;
}

// Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::string FromUTF16(std::string_view aBytes, bool aBigEndian) {
  std::string out;
  out.reserve(aBytes.size());
  const std::size_t units = aBytes.size() / 2;
  auto unit = [&](std::size_t k) -> char16_t {
    const auto b0 = static_cast<unsigned char>(aBytes[2 * k]);
    const auto b1 = static_cast<unsigned char>(aBytes[2 * k + 1]);
    return static_cast<char16_t>(aBigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++k;
        continue;
      }
    }
    AppendUTF8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
  }
  return out;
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
  if (starts("\xEF\xBB\xBF")) return std::string(aBody.substr(3));
  if (starts("\xFF\xFE")) return FromUTF16(aBody.substr(2), false);
  if (starts("\xFE\xFF")) return FromUTF16(aBody.substr(2), true);
  if (IsValidUTF8(aBody)) return std::string(aBody);
  return FromCP1252(aBody);
}

bool QXloadReply(const IXMLDocument& aXML, std::string_view aBody) {
  const std::string text = QXdecodeReply(aBody);
  // The text is UTF-8 now whatever the declaration says.
  const pugi::xml_parse_result r =
      aXML->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (r) return true;
  aXML->reset();
  aXML->append_child("root");
  return false;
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
