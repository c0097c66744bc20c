// What goes over the wire besides the content: which encodings a request
// takes, gzip that zlib reads back, the security headers, which requests
// that change state are refused as cross-site or proxied, and whose turn a
// proxied request takes.
#include "wire/QXwwwSVCwireCache.h"
#include "wire/QXwwwSVCwireGzip.h"
#include "wire/QXwwwSVCwireHeaders.h"
#include "wire/QXwwwSVCwireOrigin.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

// Every request in this file is the same GET to "/config?port=9090"; only the headers and the peer
// address change, and the peer is loopback unless a case names another.
THTTPRequest With(THTTPHeaders aHeaders, std::string aPeer = "127.0.0.1") {
  THTTPRequest request;
  request.Method = "GET";
  request.Target = "/config?port=9090";
  request.Peer = std::move(aPeer);
  request.Headers = std::move(aHeaders);
  return request;
}

// Window bits 15 + 16 make zlib read a gzip wrapper only, so a raw deflate or zlib stream fails.
// One inflate call with Z_FINISH fills at most a 1 MiB buffer, which is then cut to total_out.
// Anything short of Z_STREAM_END returns "<not gzip>", so a truncated or foreign body never equals
// the page.
std::string Gunzip(const std::string& aData) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.data()));
  stream.avail_in = static_cast<uInt>(aData.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return rc == Z_STREAM_END ? out : "<not gzip>";
}

// A q of zero in any spelling ("gzip;q=0", "GZIP; q=0.000") refuses gzip, and so do no header,
// "identity" and a list without gzip. "*" accepts it.
TEST(Wire, AcceptEncodingTable) {
  const struct {
    const char* Header;
    bool Gzip;
  } cases[] = {
      {nullptr, false},          {"gzip", true},           {"gzip, deflate, br", true},
      {"br;q=1.0, gzip;q=0.8", true}, {"gzip;q=0", false},   {"GZIP; q=0.000", false},
      {"*", true},               {"identity", false},      {"deflate, br", false},
  };
  for (const auto& c : cases) {
    THTTPHeaders headers;
    if (c.Header) headers.emplace_back("Accept-Encoding", c.Header);
    EXPECT_EQ(AcceptsGzip(With(headers)), c.Gzip) << (c.Header ? c.Header : "(none)");
  }
}

// 5000 repeated bytes compress to well under a tenth of their size. Vary is set for a compressible
// type even when the client did not ask for gzip, but a PNG gets neither header. A five-byte body
// stays uncompressed.
TEST(Wire, PagesAreCompressedOnlyWhenWorthItAndAccepted) {
  const std::string page(5000, 'p');
  auto answerOf = [&](std::string aType, std::string aBody, bool aGzip) {
    THTTPAnswer answer;
    answer.ContentType = std::move(aType);
    answer.Body = std::move(aBody);
    THTTPHeaders headers;
    if (aGzip) headers.emplace_back("Accept-Encoding", "gzip");
    CompressBody(With(headers), answer);
    return answer;
  };
  const THTTPAnswer big = answerOf("text/html; charset=utf-8", page, true);
  EXPECT_EQ(big.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(big.Header("Vary"), "Accept-Encoding");
  EXPECT_LT(big.Body.size(), page.size() / 10);
  EXPECT_EQ(Gunzip(big.Body), page);
  EXPECT_FALSE(answerOf("text/html", page, false).HasHeader("Content-Encoding"));
  EXPECT_TRUE(answerOf("text/html", page, false).HasHeader("Vary"));
  EXPECT_FALSE(answerOf("text/html", "small", true).HasHeader("Content-Encoding"));
  EXPECT_FALSE(answerOf("image/png", page, true).HasHeader("Content-Encoding"));
  EXPECT_FALSE(answerOf("image/png", page, true).HasHeader("Vary"));
}

TEST(Wire, SecurityHeadersAllowOnlyTheServiceAndListedFramers) {
  // Returns the first value under that name; an empty string stands for a missing header, which
  // the checks below rely on.
  auto header = [](const THTTPHeaders& aHeaders, std::string_view aName) {
    for (const auto& [name, value] : aHeaders)
      if (name == aName) return value;
    return std::string();
  };
  const THTTPHeaders own = SecurityHeaders("");
  EXPECT_EQ(header(own, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(own, "Referrer-Policy"), "strict-origin-when-cross-origin");
  EXPECT_NE(header(own, "Content-Security-Policy").find("script-src 'self';"), std::string::npos);
  EXPECT_NE(header(own, "Content-Security-Policy").find("frame-ancestors 'self'"), std::string::npos);
  EXPECT_EQ(header(own, "X-Frame-Options"), "SAMEORIGIN");
  // The comma-separated list comes out space-separated after 'self' in frame-ancestors, and
  // X-Frame-Options is then dropped.
  const THTTPHeaders school = SecurityHeaders("https://school.example, https://district.example");
  EXPECT_NE(header(school, "Content-Security-Policy")
                .find("frame-ancestors 'self' https://school.example https://district.example"),
            std::string::npos);
  EXPECT_EQ(header(school, "X-Frame-Options"), "");  // it cannot name them
  // HSTS only where the service itself speaks TLS.
  EXPECT_EQ(header(own, "Strict-Transport-Security"), "");
  const THTTPHeaders secure = SecurityHeaders("", true);
  EXPECT_EQ(header(secure, "Strict-Transport-Security"), "max-age=31536000");
  // The secure variant adds exactly one header, HSTS, to the plain set.
  EXPECT_EQ(secure.size(), own.size() + 1);
}

// Requests that change the service's state: curl and the staff's own
// browser tab pass; another site's page, a rebound name or a proxy do not.
TEST(Wire, ConfigRequestsFromOtherSitesOrProxiesAreRefused) {
  // Passing needs a loopback Host (localhost, [::1] or any 127/8 address), Sec-Fetch-Site of
  // "same-origin" or "none" if sent, and an Origin or Referer matching scheme, host and port.
  // "http" is expected when Secure is false and "https" when it is true. Any X-Forwarded-For or
  // Forwarded header refuses the request.
  const struct {
    THTTPHeaders Headers;
    bool Refused;
    const char* Why;
    bool Secure = false;  // the listener speaks HTTPS
  } cases[] = {
      {{}, false, "a tool without headers"},
      {{{"Host", "127.0.0.1:8181"}, {"User-Agent", "curl/7.88.1"}}, false, "curl"},
      {{{"Host", "localhost:8181"}}, false, "localhost"},
      {{{"Host", "[::1]:8181"}}, false, "IPv6 loopback"},
      {{{"Host", "127.4.5.6"}}, false, "any 127/8 address"},
      {{{"Host", "evil.example:8181"}}, true, "a name rebound to 127.0.0.1"},
      {{{"Host", "127.0.0.1.evil.example"}}, true, "a name that starts like an address"},
      {{{"Host", "127.0.0.1:8181"}, {"Sec-Fetch-Site", "cross-site"}}, true, "img on another site"},
      {{{"Host", "127.0.0.1:8181"}, {"Sec-Fetch-Site", "same-site"}}, true, "another port's page"},
      {{{"Host", "127.0.0.1:8181"}, {"Sec-Fetch-Site", "same-origin"}}, false, "own page"},
      {{{"Host", "127.0.0.1:8181"}, {"Sec-Fetch-Site", "none"}}, false, "typed into the address bar"},
      {{{"Host", "127.0.0.1:8181"}, {"Origin", "http://evil.example"}}, true, "another origin"},
      {{{"Host", "127.0.0.1:8181"}, {"Origin", "null"}}, true, "an opaque origin"},
      {{{"Host", "127.0.0.1:8181"}, {"Origin", "http://127.0.0.1:8181"}}, false, "own origin"},
      {{{"Host", "127.0.0.1:8181"}, {"Referer", "http://evil.example/page"}}, true, "another referrer"},
      {{{"Host", "127.0.0.1:8181"}, {"Referer", "http://127.0.0.1:8181/search?x"}}, false, "own page"},
      {{{"Host", "127.0.0.1:8181"}, {"X-Forwarded-For", "192.0.2.7"}}, true, "through a proxy"},
      {{{"Host", "127.0.0.1:8181"}, {"Forwarded", "for=192.0.2.7"}}, true, "through a proxy"},
      {{{"Host", "127.0.0.1:8443"}, {"Origin", "https://127.0.0.1:8443"}}, false, "own origin over HTTPS", true},
      {{{"Host", "127.0.0.1:8443"}, {"Referer", "https://127.0.0.1:8443/x"}}, false, "own page over HTTPS", true},
      {{{"Host", "127.0.0.1:8443"}, {"Origin", "http://127.0.0.1:8443"}}, true, "plain origin, HTTPS port", true},
      {{{"Host", "127.0.0.1:8181"}, {"Origin", "https://127.0.0.1:8181"}}, true, "HTTPS origin, plain port"},
  };
  // Only whether a reason is given is checked, not its wording.
  for (const auto& c : cases)
    EXPECT_EQ(!CrossSiteReason(With(c.Headers), c.Secure).empty(), c.Refused) << c.Why;
}

TEST(Wire, ATrustedProxyNamesTheReader) {
  const struct {
    std::string Peer;
    const char* Forwarded;
    std::string Trusted, Client;
  } cases[] = {
      {"127.0.0.1", nullptr, "127.0.0.1", "127.0.0.1"},
      {"127.0.0.1", "192.0.2.7", "127.0.0.1", "192.0.2.7"},
      {"127.0.0.1", "198.51.100.1, 192.0.2.7", "10.0.0.5, 127.0.0.1", "192.0.2.7"},
      {"127.0.0.1", "192.0.2.7", "", "127.0.0.1"},          // no proxy is trusted
      {"192.0.2.99", "192.0.2.7", "127.0.0.1", "192.0.2.99"},  // a reader cannot claim another address
  };
  for (const auto& c : cases) {
    THTTPHeaders headers;
    // A null Forwarded leaves the header out, so the first case checks a trusted peer with no
    // forwarding.
    if (c.Forwarded) headers.emplace_back("X-Forwarded-For", c.Forwarded);
    EXPECT_EQ(ClientAddress(With(headers, c.Peer), c.Trusted), c.Client);
  }
}

}  // namespace
