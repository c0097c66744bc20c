/*
 * Builds what answers carry besides their content: gzip bodies, either compressed per answer or
 * taken from TGzipCache, which keeps each file's compressed bytes keyed by path and checked
 * against size and modification time. It also makes weak ETag validators and 304 answers, the
 * fixed security headers, the cross-site check for state-changing requests and the client address
 * behind a trusted proxy. The cache's map and use list change only under zLock, while reading and
 * compressing a file run outside it.
 */
#include "QXwwwSVCwire.h"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "kxStrings.h"

namespace {

// The tokens of a comma-separated header, trimmed.
std::vector<std::string> HeaderList(std::string_view aValue) {
  std::vector<std::string> items;
  for (const std::string& item : SplitString(aValue, ",")) {
    std::string trimmed = Trim(item);
    // Empty tokens are dropped, so "a,,b," gives just a and b.
    if (!trimmed.empty()) items.push_back(std::move(trimmed));
  }
  return items;
}

// Names of an HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"):
// English whatever the process locale.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An HTTP date as seconds since the epoch; -1 when it is not one.
std::int64_t ParseHTTPDate(std::string_view aText) {
  char month[4] = {};
  tm parts{};
  const std::string text(aText);
  // %*3s skips the day name unchecked; anything that does not convert all six fields, such as an
  // RFC 850 date, gives -1.
  if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d GMT", &parts.tm_mday, month,
                  &parts.tm_year, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6)
    return -1;
  int m = 0;
  while (m < 12 && kMonths[m] != month) ++m;
  if (m == 12) return -1;
  parts.tm_mon = m;
  parts.tm_year -= 1900;
  // timegm reads the fields as UTC whatever the process's time zone.
  return static_cast<std::int64_t>(timegm(&parts));
}

std::string Hex(std::uint64_t aValue) {
  char text[24];
  // 64 bits need at most 16 hex digits, so 24 bytes always hold them; 1234 gives "4d2".
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(aValue));
  return text;
}

bool IsLoopbackHost(std::string_view aHost) {
  std::string host = LowerCase(aHost);
  if (host.starts_with("[")) {  // [::1]:8181
    const std::size_t close = host.find(']');
    return close != std::string::npos && host.substr(1, close - 1) == "::1";
  }
  // The port is cut off, so "localhost:8181" compares as "localhost".
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  if (host == "localhost") return true;
  // 127.0.0.0/8 as a dotted address.
  unsigned a = 0, b = 0, c = 0, d = 0;
  char extra = 0;
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) == 4 && a == 127 &&
         b < 256 && c < 256 && d < 256;
}

// "http://host[:port]" of a URL (Origin or Referer), lower case; "" when it
// has none.
std::string OriginOf(std::string_view aURL) {
  const std::size_t scheme = aURL.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::size_t end = aURL.find('/', scheme + 3);
  return LowerCase(aURL.substr(0, end));
}

}  // namespace

std::string HTTPDate(time_t aTime) {
  tm parts{};
  gmtime_r(&aTime, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[parts.tm_wday].data(), parts.tm_mday, kMonths[parts.tm_mon].data(),
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

bool AcceptsGzip(const THTTPRequest& aRequest) {
  // Only the first gzip or * entry decides, so "gzip;q=0, *" refuses.
  for (const std::string& item : HeaderList(aRequest.Header("Accept-Encoding"))) {
    const std::size_t semicolon = item.find(';');
    const std::string coding = LowerCase(Trim(item.substr(0, semicolon)));
    if (coding != "gzip" && coding != "*") continue;
    if (semicolon == std::string::npos) return true;
    // Blanks are removed, so "gzip; q=0" compares as "q=0"; any other parameter, such as q=0.5,
    // accepts.
    const std::string parameter = ReplaceAll(LowerCase(item.substr(semicolon + 1)), " ", "");
    return !(parameter == "q=0" || parameter == "q=0.0" || parameter == "q=0.00" ||
             parameter == "q=0.000");
  }
  return false;
}

bool IsCompressible(std::string_view aContentType) {
  const std::string type = LowerCase(aContentType);
  return type.starts_with("text/") || type.starts_with("application/json") ||
         type.starts_with("application/xml") || type.starts_with("image/svg+xml") ||
         type.starts_with("application/javascript");
}

std::string GzipText(std::string_view aData) {
  z_stream stream{};
  // 15 + 16: a gzip member rather than a bare zlib stream.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start");
  // deflateBound is the most the output can need, so one deflate call with Z_FINISH must end the
  // stream; any other result is an error.
  std::string out(deflateBound(&stream, static_cast<uLong>(aData.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.data()));
  stream.avail_in = static_cast<uInt>(aData.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  const std::size_t written = stream.total_out;
  // The stream is freed before the error is thrown.
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: cannot compress");
  out.resize(written);
  return out;
}

void CompressBody(const THTTPRequest& aRequest, THTTPAnswer& aAnswer) {
  if (!IsCompressible(aAnswer.ContentType)) return;
  // Vary goes on every compressible answer, compressed or not, so a cache keeps the plain and gzip
  // forms apart.
  aAnswer.AddHeader("Vary", "Accept-Encoding");
  if (aAnswer.File.Valid() || aAnswer.Body.size() < kGzipMinBytes || !AcceptsGzip(aRequest)) return;
  aAnswer.Body = GzipText(aAnswer.Body);
  aAnswer.AddHeader("Content-Encoding", "gzip");
}

std::shared_ptr<const std::string> TGzipCache::Compressed(const std::string& aPath, int aFd,
                                                          std::uint64_t aSize,
                                                          std::int64_t aModified) {
  {
    // The lock covers only the lookup; reading and compressing run without it.
    std::scoped_lock lock(zLock);
    if (auto it = zEntries.find(aPath); it != zEntries.end()) {
      if (it->second.Size == aSize && it->second.Modified == aModified) {
        // splice moves the name to the front of zUse without invalidating the iterator stored in
        // the entry.
        zUse.splice(zUse.begin(), zUse, it->second.Use);
        return it->second.Gzip;
      }
      zUse.erase(it->second.Use);
      zEntries.erase(it);
    }
  }
  if (aSize > kGzipMaxFileBytes) return nullptr;
  std::string data(aSize, '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = pread(aFd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n <= 0) return nullptr;  // shorter than it said: changed meanwhile
    done += static_cast<std::size_t>(n);
  }
  auto gzip = std::make_shared<const std::string>(GzipText(data));
  std::scoped_lock lock(zLock);
  // Another thread may have stored this path while the lock was free; its entry stays and this
  // result is only returned.
  if (zEntries.count(aPath) == 0) {
    zUse.push_front(aPath);
    zEntries[aPath] = TEntry{aSize, aModified, gzip, zUse.begin()};
    // Past zMaxFiles the least recently used path, the back of zUse, leaves: with 64, the 65th
    // file evicts one.
    if (zEntries.size() > zMaxFiles) {
      zEntries.erase(zUse.back());
      zUse.pop_back();
    }
  }
  return gzip;
}

void CacheFileAnswer(const THTTPRequest& aRequest, THTTPAnswer& aAnswer, std::uint64_t aSize,
                     std::int64_t aModifiedNs, bool aChangesWithCatalogue) {
  // Example: 1234 bytes modified at 255 ns give W/"4d2-ff"; a change of size or time changes the
  // tag.
  const std::string etag = "W/\"" + Hex(aSize) + "-" + Hex(static_cast<std::uint64_t>(aModifiedNs)) + "\"";
  aAnswer.AddHeader("ETag", etag);
  aAnswer.AddHeader("Cache-Control", aChangesWithCatalogue ? "no-cache" : "public, max-age=86400, must-revalidate");
  bool unchanged = false;
  if (aRequest.HasHeader("If-None-Match")) {
    for (const std::string& tag : HeaderList(aRequest.Header("If-None-Match"))) {
      // Weak comparison: W/"x" and "x" name the same version.
      const std::string_view bare = std::string_view(tag).starts_with("W/") ? std::string_view(tag).substr(2) : tag;
      // substr(2) drops the tag's W/, so both the weak and the bare form match; * matches any
      // version.
      if (tag == "*" || bare == std::string_view(etag).substr(2)) unchanged = true;
    }
  } else if (aRequest.HasHeader("If-Modified-Since")) {
    const std::int64_t since = ParseHTTPDate(aRequest.Header("If-Modified-Since"));
    // Nanoseconds are cut to seconds, the unit of an HTTP date: modified at 1000.7 s with since at
    // 1000 gives 304; an unparsable date never does.
    unchanged = since >= 0 && aModifiedNs / 1'000'000'000 <= since;
  }
  if (!unchanged) return;
  aAnswer.Status = 304;
  // A 304 has no content, so file, size and body go, while ETag and Cache-Control stay.
  aAnswer.File = TFileHandle();
  aAnswer.FileSize = 0;
  aAnswer.Body.clear();
}

THTTPHeaders SecurityHeaders(std::string_view aFrameOrigins) {
  std::string ancestors = "'self'";
  for (const std::string& origin : SplitString(ReplaceAll(std::string(aFrameOrigins), ",", " "), " "))
    if (!Trim(origin).empty()) ancestors += " " + Trim(origin);
  THTTPHeaders headers = {
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "strict-origin-when-cross-origin"},
      // The pages' own scripts, styles (the fixed markup has inline
      // styles) and images only; forms go back to the catalogue.
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
       "connect-src 'self'; "
       "form-action 'self'; base-uri 'none'; frame-ancestors " + ancestors},
  };
  // For browsers without frame-ancestors; it cannot list other origins.
  if (ancestors == "'self'") headers.emplace_back("X-Frame-Options", "SAMEORIGIN");
  return headers;
}

std::string CrossSiteReason(const THTTPRequest& aRequest) {
  if (aRequest.HasHeader("Forwarded") || aRequest.HasHeader("X-Forwarded-For"))
    return "came through a proxy";
  // A browser always names the host it meant; a request without one (an
  // HTTP/1.0 tool on this machine) cannot have been rebound by a name.
  const std::string host = aRequest.Header("Host");
  if (aRequest.HasHeader("Host") && !IsLoopbackHost(host))
    return "Host \"" + host + "\" is not a loopback name or address";
  if (aRequest.HasHeader("Sec-Fetch-Site")) {
    const std::string site = LowerCase(Trim(aRequest.Header("Sec-Fetch-Site")));
    if (site != "same-origin" && site != "none") return "Sec-Fetch-Site is " + site;
  }
  const std::string own = "http://" + LowerCase(host);
  for (const char* name : {"Origin", "Referer"}) {
    if (!aRequest.HasHeader(name)) continue;
    const std::string origin = OriginOf(aRequest.Header(name));
    if (origin != own) return std::string(name) + " is another origin";
  }
  return {};
}

std::string ClientAddress(const THTTPRequest& aRequest, std::string_view aTrustedProxies) {
  if (aTrustedProxies.empty() || !aRequest.HasHeader("X-Forwarded-For")) return aRequest.Peer;
  bool trusted = false;
  for (const std::string& proxy : SplitString(ReplaceAll(std::string(aTrustedProxies), ",", " "), " "))
    if (!proxy.empty() && proxy == aRequest.Peer) trusted = true;
  if (!trusted) return aRequest.Peer;
  const std::vector<std::string> hops = HeaderList(aRequest.Header("X-Forwarded-For"));
  // Only the last entry, the one nearest the trusted proxy, is used; an empty header falls back to
  // Peer.
  return hops.empty() ? aRequest.Peer : hops.back();
}
