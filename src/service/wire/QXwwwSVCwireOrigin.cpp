/*
 * Judges where a request comes from. CrossSiteReason runs a fixed series of checks and returns the
 * first failure as readable text, or "" when all pass. It uses IsLoopbackHost for the Host header
 * and OriginOf for Origin and Referer. ClientAddress trusts X-Forwarded-For only when the
 * connection's own address is one of the configured proxies. IsLoopbackPeer tests the connection
 * address as text.
 */
#include "wire/QXwwwSVCwireOrigin.h"

#include <cstdio>

#include "kxStrings.h"

namespace {

bool IsLoopbackHost(std::string_view aHost) {
  std::string host = LowerCase(aHost);
  // Only exactly ::1 inside the brackets counts; any port after the bracket is ignored.
  if (host.starts_with("[")) {  // [::1]:8181
    const std::size_t close = host.find(']');
    return close != std::string::npos && host.substr(1, close - 1) == "::1";
  }
  // The port is cut at the first colon, so an unbracketed "::1" becomes empty and is refused.
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  if (host == "localhost") return true;
  // 127.0.0.0/8 as a dotted address.
  unsigned a = 0, b = 0, c = 0, d = 0;
  char extra = 0;
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) == 4 && a == 127 &&
         b < 256 && c < 256 && d < 256;
}

// "scheme://host[:port]" of a URL (Origin or Referer), lower case; "" when it
// has none.
std::string OriginOf(std::string_view aURL) {
  const std::size_t scheme = aURL.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::size_t end = aURL.find('/', scheme + 3);
  return LowerCase(aURL.substr(0, end));
}

}  // namespace

bool IsLoopbackPeer(std::string_view aPeer) {
  // The address is only compared as text, and the IPv4-mapped form of 127.x is included.
  return aPeer.starts_with("127.") || aPeer == "::1" || aPeer.starts_with("::ffff:127.");
}

std::string CrossSiteReason(const THTTPRequest& aRequest, bool aSecure) {
  // The checks run in this order, and the first failure is the reason returned.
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
  const std::string own = (aSecure ? "https://" : "http://") + LowerCase(host);
  for (const char* name : {"Origin", "Referer"}) {
    if (!aRequest.HasHeader(name)) continue;
    const std::string origin = OriginOf(aRequest.Header(name));
    // An Origin without "://", such as "null", gives "" and is refused.
    if (origin != own) return std::string(name) + " is another origin";
  }
  return {};
}

std::string ClientAddress(const THTTPRequest& aRequest, std::string_view aTrustedProxies) {
  // With no proxies configured, or no header, the connection's address is returned.
  if (aTrustedProxies.empty() || !aRequest.HasHeader("X-Forwarded-For")) return aRequest.Peer;
  bool trusted = false;
  for (const std::string& proxy : SplitString(ReplaceAll(std::string(aTrustedProxies), ",", " "), " "))
    if (!proxy.empty() && proxy == aRequest.Peer) trusted = true;
  if (!trusted) return aRequest.Peer;
  const std::vector<std::string> hops = HeaderTokens(aRequest.Header("X-Forwarded-For"));
  // The last hop is the one the trusted proxy added; earlier hops came from the reader and are
  // ignored.
  return hops.empty() ? aRequest.Peer : hops.back();
}
